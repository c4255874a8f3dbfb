#pragma once
// The program's own pictures, drawn at run time: nothing is loaded from disk.

#include <QIcon>
#include <QPixmap>

namespace trelvo::ui {

// The title picture: a file cut into numbered pieces beside the name.
QPixmap TitlePicture(const QSize& size);

// The window icon: a page cut in three.
QIcon WindowIcon();

}  // namespace trelvo::ui
