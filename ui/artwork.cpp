/*
 * Paints the program's pictures with QPainter at run time. One helper draws a page cut into
 * horizontal bands; the title picture puts it on a diagonal gradient beside the name and piece
 * suffixes, and the icon draws it alone at six square sizes. Positions, font sizes and pen widths
 * are fractions of the height or side, so each picture scales with the size asked for.
 */
#include "ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace trelvo::ui {
namespace {

// A page with a folded corner, cut into `pieces` horizontal bands that are
// drawn slightly apart.
void DrawCutPage(QPainter& painter, const QRectF& box, int pieces) {
  const QColor fills[] = {QColor(255, 160, 96), QColor(255, 192, 128), QColor(255, 216, 168)};
  const double gap = box.height() * 0.06;
  // With three pieces in a box 76 high, the gap is 4.56 and each band (76 - 9.12) / 3 ≈ 22.3, so
  // bands and gaps fill the box exactly.
  const double band = (box.height() - gap * (pieces - 1)) / pieces;
  const double fold = box.width() * 0.3;
  for (int i = 0; i < pieces; ++i) {
    const double top = box.top() + i * (band + gap);
    const double shift = (i % 2 ? 1 : -1) * box.width() * 0.04;
    QPainterPath path;
    const QRectF r(box.left() + shift, top, box.width(), band);
    if (i == 0) {
      path.moveTo(r.topLeft());
      path.lineTo(r.right() - fold, r.top());
      // The fold is capped at the band height so the corner cut stays inside the first band.
      path.lineTo(r.right(), r.top() + std::min(fold, band));
      path.lineTo(r.bottomRight());
      path.lineTo(r.bottomLeft());
      path.closeSubpath();
    } else {
      path.addRect(r);
    }
    painter.setBrush(fills[i % 3]);
    painter.drawPath(path);
  }
}

}  // namespace

QPixmap TitlePicture(const QSize& size) {
  QPixmap picture(size);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(255, 240, 220));
  sky.setColorAt(1, QColor(255, 200, 150));
  painter.fillRect(picture.rect(), sky);

  const double h = size.height();
  painter.setPen(QPen(QColor(128, 64, 0), std::max(1.0, h / 60)));
  DrawCutPage(painter, QRectF(h * 0.15, h * 0.12, h * 0.55, h * 0.76), 3);

  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setItalic(true);
  font.setPixelSize(static_cast<int>(h * 0.42));
  painter.setFont(font);
  painter.setPen(QColor(192, 64, 0));
  painter.drawText(QRectF(h * 0.85, 0, size.width() - h * 0.9, h * 0.7),
                   Qt::AlignLeft | Qt::AlignBottom, "Trelvo");
  font.setItalic(false);
  font.setBold(false);
  font.setPixelSize(static_cast<int>(h * 0.16));
  painter.setFont(font);
  painter.setPen(QColor(0, 128, 0));
  painter.drawText(QRectF(h * 0.88, h * 0.7, size.width() - h, h * 0.25),
                   Qt::AlignLeft | Qt::AlignTop, ".001  .002  .003");
  return picture;
}

QIcon WindowIcon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before the page is
    // drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At side 16 the width 16 / 24 is raised to 1.0; at 256 it is about 10.7.
    painter.setPen(QPen(QColor(128, 64, 0), std::max(1.0, side / 24.0)));
    DrawCutPage(painter, QRectF(side * 0.2, side * 0.08, side * 0.6, side * 0.84), 3);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace trelvo::ui
