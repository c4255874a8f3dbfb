/*
 * Holds the setup the file dialogs share: fixing and centring the window, placing buttons, seeding
 * the drive, folder and file lists, switching drives, reporting unreadable folders and wiring
 * Enter and Escape. The list helpers keep the drive shown in step with the folder shown.
 */
#include "ui/dialog_common.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "ui/file_lists.h"
#include "ui/message_box.h"
#include "ui/widgets.h"

namespace trelvo::ui {

void FixWindow(QWidget* window, int width, int height, const QString& title) {
  window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setFixedSize(width, height);
  window->setWindowTitle(title);
  window->setFont(SongFont(9));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // rect().center() is in the window's own coordinates, so subtracting it from the screen centre
    // gives the top-left corner: a 400×300 window on a screen centred at (960, 540) goes to (761,
    // 391).
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
}

QPushButton* MakeDialogButton(QWidget* parent, const QString& name, const QString& caption,
                              const QRect& rect) {
  return Placed(new QPushButton(caption, parent), name, rect);
}

void StartAtCurrentFolder(QWidget* dialog, DriveList* drive, DirList* dir, FileList* files) {
  // The first candidate that DirList::SetPath accepts wins; the file list takes the folder as
  // DirList normalised it.
  for (const QString& folder : {FromNative(platform::CurrentFolder()), QString(QChar(platform::kSeparator))}) {
    try {
      dir->SetPath(folder);
      if (files != nullptr) files->SetPath(dir->Path());
      break;
    } catch (const Failure&) {
      // The next candidate, the root, can always be shown.
    }
  }
  drive->ShowDriveOf(dir->Path());
  // Installed after the first SetPath, so only folders opened later are reported.
  dir->onOpenFailed = [dialog](const QString& path, const std::string& reason) {
    ReportFolderProblem(dialog, path, reason);
  };
}

void ChangeDrive(QWidget* dialog, DriveList* drive, DirList* dir, bool& resetting,
                 const std::function<void(const QString& drive)>& shown) {
  const QString chosen = drive->Drive();
  try {
    dir->SetPath(chosen);
    shown(chosen);
  } catch (const Failure&) {
    ShowMessage(dialog, "软驱/光驱内没有盘！", Buttons::Ok, Icon::Exclamation);
    if (resetting) return;
    resetting = true;
    // DirList::SetPath lists the folder before clearing, so dir->Path() is still the old folder;
    // SetDrive runs onChange, and resetting makes a failure inside that nested change stop after
    // its message.
    drive->SetDrive(dir->Path());
    resetting = false;
  }
}

void ReportFolderProblem(QWidget* parent, const QString& folder, const std::string& reason) {
  ShowMessage(parent, "无法打开文件夹：" + folder + "\r\n原因：" + FromNative(reason), Buttons::Ok,
              Icon::Exclamation);
}

void ConnectDialogKeys(QWidget* dialog, std::initializer_list<QLineEdit*> boxes, QPushButton* ok,
                       QPushButton* cancel) {
  for (QLineEdit* box : boxes) {
    QObject::connect(box, &QLineEdit::returnPressed, ok, [ok] {
      if (ok->isEnabled()) ok->click();
    });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, cancel, [cancel] { cancel->click(); });
}

}  // namespace trelvo::ui
