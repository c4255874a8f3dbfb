// Writes the window's icon as the files that ship beside the programs, so the
// desktop and Explorer show what the window shows:
//   OUT/hicolor/NxN/apps/trelvo.png   the hicolor icon theme's pictures;
//   OUT/trelvo.ico                    the Windows icon, each size a PNG in it.
// They are kept in the tree (packaging/icons) and drawn again only by hand
// (the trelvo-icons target): a build never runs a program it has just built.

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/artwork.h"

namespace {

QByteArray Png(const QPixmap& pixmap) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return pixmap.save(&buffer, "PNG") ? bytes : QByteArray();
}

template <typename T>
void Append(QByteArray& out, T value) {
  const T little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon directory whose images are PNG files, as Windows Vista and later
// read them.
QByteArray Ico(const std::vector<std::pair<int, QByteArray>>& images) {
  QByteArray out;
  Append<std::uint16_t>(out, 0);
  Append<std::uint16_t>(out, 1);
  Append<std::uint16_t>(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [side, png] : images) {
    // 256 is written as 0: the field is one byte.
    out.append(static_cast<char>(side & 0xff));
    out.append(static_cast<char>(side & 0xff));
    out.append('\0');  // no palette
    out.append('\0');
    Append<std::uint16_t>(out, 1);   // planes
    Append<std::uint16_t>(out, 32);  // bits per pixel
    Append<std::uint32_t>(out, static_cast<std::uint32_t>(png.size()));
    Append<std::uint32_t>(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& image : images) out.append(image.second);
  return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return !bytes.isEmpty() && QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
         file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trelvo-icon OUT_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QIcon icon = trelvo::ui::WindowIcon();
  const QString out = QString::fromLocal8Bit(argv[1]);
  std::vector<std::pair<int, QByteArray>> windows;
  for (const QSize& size : icon.availableSizes()) {
    const QByteArray png = Png(icon.pixmap(size));
    const QString path =
        QString("%1/hicolor/%2x%3/apps/trelvo.png").arg(out).arg(size.width()).arg(size.height());
    if (!Write(path, png)) {
      std::fprintf(stderr, "trelvo-icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
    // Explorer shows up to 256 pixels; 64 and 128 it scales from 256.
    if (size.width() != 64 && size.width() != 128) windows.emplace_back(size.width(), png);
  }
  if (!Write(out + "/trelvo.ico", Ico(windows))) {
    std::fprintf(stderr, "trelvo-icon: cannot write %s/trelvo.ico\n", qPrintable(out));
    return 1;
  }
  return 0;
}
