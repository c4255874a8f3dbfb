#pragma once
// What the two file dialogs share.

#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

namespace trelvo::ui {

class DirList;
class DriveList;
class FileList;

// A fixed-size window of the given client size, without maximise button,
// centred on the screen.
void FixWindow(QWidget* window, int width, int height, const QString& title);

QPushButton* MakeDialogButton(QWidget* parent, const QString& name, const QString& caption,
                              const QRect& rect);

// Names and places a new control.
template <typename Control>
Control* Placed(Control* control, const QString& name, const QRect& rect) {
  control->setObjectName(name);
  control->setGeometry(rect);
  return control;
}

// Shows the process's current folder (or the root, when it cannot be read)
// in the lists, without running their change handlers, and reports a folder
// that the user opens but that cannot be read.
void StartAtCurrentFolder(QWidget* dialog, DriveList* drive, DirList* dir, FileList* files);

// The drive change of both dialogs: shows the chosen volume's root and
// hands its name to `shown`; a volume that cannot be read is reported as a
// drive without a disk, and the lists go back to the volume of the folder
// shown (once: if that fails too, they stay).
void ChangeDrive(QWidget* dialog, DriveList* drive, DirList* dir, bool& resetting,
                 const std::function<void(const QString& drive)>& shown);

// The keys of any file dialog: Enter in a text box presses OK when it is
// usable, Escape presses Cancel.
void ConnectDialogKeys(QWidget* dialog, std::initializer_list<QLineEdit*> boxes, QPushButton* ok,
                       QPushButton* cancel);

void ReportFolderProblem(QWidget* parent, const QString& folder, const std::string& reason);

}  // namespace trelvo::ui
