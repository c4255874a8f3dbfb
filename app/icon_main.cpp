// Writes the window's icon as the PNG files of the hicolor icon theme
// (OUT/NxN/apps/trelvo.png), so the desktop shows what the window shows.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trelvo-icon OUT_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QIcon icon = trelvo::ui::WindowIcon();
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (const QSize& size : icon.availableSizes()) {
    const QString folder = QString("%1/%2x%3/apps").arg(out).arg(size.width()).arg(size.height());
    if (!QDir().mkpath(folder) || !icon.pixmap(size).save(folder + "/trelvo.png")) {
      std::fprintf(stderr, "trelvo-icon: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
