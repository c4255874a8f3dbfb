/*
 * Implements the custom Qt controls declared in the header. A button rewraps its caption onto two
 * lines whenever its size or font changes, and passes mouse moves and releases to optional
 * callbacks. A check box maps 0, 1 and 2 onto Qt's three check states. Path and digit labels paint
 * their own text: paths are elided in the middle to fit, and digits are centred by their ink.
 * Every label goes through StyleLabel, which sets geometry, wrapping, plain text and colours; with
 * no back colour, the label is left unfilled.
 */
#include "ui/widgets.h"

#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/failure.h"

namespace trelvo::ui {

QFont SongFont(double points, bool bold) {
  QFont font;
  // Qt uses the first family in this ordered list that is installed.
  font.setFamilies({"SimSun", "宋体", "NSimSun", "AR PL UMing CN", "Noto Serif CJK SC"});
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

GraphicalButton::GraphicalButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), caption_(caption) {
  setFocusPolicy(Qt::StrongFocus);
}

void GraphicalButton::WrapCaption() {
  // Chinese text may break between any two characters, Latin text only
  // between words; break where the first line still fits.
  const int room = width() - 8;
  const QFontMetrics metrics(font());
  const auto latin = [](QChar c) { return c.unicode() < 0x80 && !c.isSpace(); };
  QString shown = caption_;
  // The '&' mnemonic marker is not drawn, so it is left out of every measurement.
  if (metrics.horizontalAdvance(QString(caption_).remove('&')) > room) {
    // This scans cuts from the end, so the longest first line that fits wins. For "Open file",
    // cuts inside "file" and "Open" are skipped. Cut 5 gives "Open \nfile" if "Open " fits. If no
    // cut fits, the caption stays on one line.
    for (int cut = static_cast<int>(caption_.size()) - 1; cut > 0; --cut) {
      if (latin(caption_[cut - 1]) && latin(caption_[cut])) continue;
      if (metrics.horizontalAdvance(caption_.left(cut).remove('&')) <= room) {
        shown = caption_.left(cut) + '\n' + caption_.mid(cut);
        break;
      }
    }
  }
  // Setting the text only when it differs avoids a needless update on every resize.
  if (shown != text()) setText(shown);
}

void GraphicalButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  // This runs after the base handler, so width() is already the new width.
  WrapCaption();
}

void GraphicalButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // A new font changes the metrics, so the break must be worked out again.
  if (event->type() == QEvent::FontChange) WrapCaption();
}

void GraphicalButton::SetBackColor(const QColor& color) {
  backColor_ = color;
  // This draws a raised border, light on the top and left and grey on the bottom and right, and
  // swaps the sides while pressed. It replaces any style sheet set earlier on this button.
  setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #808080;"
                        " border-top-color: #ffffff; border-left-color: #ffffff; }"
                        "QPushButton:pressed { border-top-color: #808080;"
                        " border-left-color: #808080; border-bottom-color: #ffffff;"
                        " border-right-color: #ffffff; }")
                    .arg(color.name()));
}

void GraphicalButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  if (onMouseMove) onMouseMove(event->position());
}

void GraphicalButton::mouseReleaseEvent(QMouseEvent* event) {
  const Qt::MouseButton button = event->button();
  QPushButton::mouseReleaseEvent(event);
  // The callback runs after Qt's own release handling, including any click.
  if (onMouseUp) onMouseUp(button);
}

OptionCheckBox::OptionCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent) {
  // Tristate is needed so that SetValue can show the greyed state.
  setTristate(true);
}

void OptionCheckBox::nextCheckState() {
  if (refuses && refuses()) return;
  // From greyed, a click goes to set.
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void OptionCheckBox::SetValue(int value) {
  switch (value) {
    case 0: setCheckState(Qt::Unchecked); return;
    case 1: setCheckState(Qt::Checked); return;
    case 2: setCheckState(Qt::PartiallyChecked); return;
    // Any other value throws and leaves the state as it was.
    default: throw Failure(FailureKind::InvalidProperty);
  }
}

int OptionCheckBox::Value() const {
  switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void SetBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  // Without auto-fill, the Window colour is never painted.
  widget->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& rect,
                  std::optional<QColor> back, const QColor& fore, bool centred,
                  std::optional<QFont> font) {
  // The new label is owned by its Qt parent.
  return StyleLabel(new QLabel(parent), name, text, rect, back, fore, centred, font);
}

template <typename Label>
Label* StyleLabel(Label* label, const QString& name, const QString& text, const QRect& rect,
                 std::optional<QColor> back, const QColor& fore, bool centred,
                 std::optional<QFont> font) {
  label->setText(text);
  label->setObjectName(name);
  label->setGeometry(rect);
  label->setWordWrap(true);
  label->setAlignment(centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
  // Plain text shows markup characters literally.
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, fore);
  if (back) palette.setColor(QPalette::Window, *back);
  label->setPalette(palette);
  // The background is filled only when a back colour is given.
  label->setAutoFillBackground(back.has_value());
  if (font) label->setFont(*font);
  return label;
}

// These explicit instantiations are the only label types for which the template is compiled here.
template PathLabel* StyleLabel(PathLabel*, const QString&, const QString&, const QRect&,
                              std::optional<QColor>, const QColor&, bool, std::optional<QFont>);
template DigitsLabel* StyleLabel(DigitsLabel*, const QString&, const QString&, const QRect&,
                                std::optional<QColor>, const QColor&, bool, std::optional<QFont>);

int PathLabel::Flags(const QString& text) const {
  const int horizontal = alignment() & Qt::AlignHorizontal_Mask;
  // Whole words where they fit; a path without room for its parts breaks
  // anywhere.
  const int wordWrap = horizontal | Qt::AlignTop | Qt::TextWordWrap;
  // A path with no spaces cannot break at words, so it falls back to breaking anywhere.
  return Fits(text, wordWrap) ? wordWrap : horizontal | Qt::AlignTop | Qt::TextWrapAnywhere;
}

bool PathLabel::Fits(const QString& text, int flags) const {
  const QRect room = contentsRect();
  const QRect needed = fontMetrics().boundingRect(room, flags, text);
  // Width is checked too, because under word wrap an unbreakable word can overflow sideways.
  return needed.height() <= room.height() && needed.width() <= room.width();
}

QString PathLabel::ShownText() const {
  const QString whole = text();
  if (Fits(whole, Flags(whole))) return whole;
  // Shorten the single line that the text would make until, broken into
  // the box's lines, it fits.
  const int lines = std::max(1, contentsRect().height() / fontMetrics().lineSpacing());
  for (int width = lines * contentsRect().width(); width > 0; width -= 4) {
    const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, width);
    if (Fits(shown, Flags(shown))) return shown;
  }
  return {};
}

bool PathLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The tooltip is set before the base handler shows it, and it is empty, so none appears, when
    // nothing is elided.
    setToolTip(ShownText() == text() ? QString() : text());
  }
  return QLabel::event(event);
}

void PathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QString shown = ShownText();
  // The label paints itself so that the chosen flags and elision are used, not QLabel's layout.
  painter.drawText(contentsRect(), Flags(shown), shown);
}

void DigitsLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font());
  const QRect glyphs = metrics.tightBoundingRect(text());
  const QRect room = contentsRect();
  // tightBoundingRect's top is negative above the baseline. Example: room top 0 and height 20,
  // glyph height 14 and top -14, gives baseline 3 + 14 = 17.
  const int baseline = room.top() + (room.height() - glyphs.height()) / 2 - glyphs.top();
  const int left = room.left() + (room.width() - metrics.horizontalAdvance(text())) / 2;
  painter.drawText(left, baseline, text());
}

QSize RoomyRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const QFontMetrics metrics(option.font);
  // Each row is at least the font height plus 4 pixels.
  size.setHeight(std::max(size.height(), metrics.height() + 4));
  return size;
}

void DashDotDotLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashDotDotLine));
  painter.drawLine(0, height() / 2, width(), height() / 2);
}

RoundedShape::RoundedShape(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void RoundedShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(fill_);
  // Example: a 60×30 shape gets radius 5. The half-pixel inset keeps the 1 px pen inside the
  // widget.
  const double radius = std::min(width(), height()) / 6.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace trelvo::ui
