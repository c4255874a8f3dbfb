/*
 * Builds the source picker. Clicking a file records its folder and full path, and a double-click
 * does the same and then presses OK. Form_Load retitles the picker and sets the file pattern for
 * the two join modes; split mode keeps what the constructor set. Accept acts on the form's mode at
 * the moment of OK. closeEvent reports a cancellation to the form unless the close came from OK,
 * which okRunning_ marks.
 */
#include "ui/frm_select_file.h"

#include <QCloseEvent>
#include <QLineEdit>

#include "core/join_panel.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "ui/dialog_common.h"
#include "ui/form1.h"
#include "ui/message_box.h"

namespace trelvo::ui {

// A window of the main window's, so that it stays in front of it.
FrmSelectFile::FrmSelectFile(Form1& form) : QWidget(&form, Qt::Dialog), form_(form) {
  setObjectName("frmSelectFile");
  const Twips tw(form.logicalDpiX());
  FixWindow(this, tw(5700), tw(3780), "请选择要切割的文件( *.* )");

  pathBox_ = Placed(new QLineEdit(this), "Text1", tw.Rect(120, 120, 5415, 270));
  folderList_ = Placed(new DirList(this), "Dir1", tw.Rect(120, 600, 2775, 2610));
  fileList_ = Placed(new FileList(this), "File1", tw.Rect(3120, 600, 2415, 2610));
  driveList_ = Placed(new DriveList(this), "Drive1", tw.Rect(120, 3360, 1575, 300));
  okButton_ = MakeDialogButton(this, "Command1", "确定", tw.Rect(2040, 3360, 1575, 300));
  cancelButton_ = MakeDialogButton(this, "Command2", "取消", tw.Rect(3960, 3360, 1575, 300));

  StartAtCurrentFolder(this, driveList_, folderList_, fileList_);
  driveList_->onChange = [this] { DriveChanged(); };
  folderList_->onChange = [this] { FolderChanged(); };
  fileList_->onClick = [this](const QString& name) { FileChosen(name); };
  fileList_->onDoubleClick = [this](const QString& name) { FileTaken(name); };
  connect(okButton_, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { close(); });
  ConnectDialogKeys(this, {pathBox_}, okButton_, cancelButton_);
}

void FrmSelectFile::Form_Load() {
  setWindowIcon(form_.windowIcon());
  // OK is enabled only by choosing a file. Any folder or drive change disables it again.
  okButton_->setEnabled(false);
  if (form_.State().mode == Mode::SeriesJoin) {
    setWindowTitle("选择要合并的文件( *.001 )");
    fileList_->SetPattern("*.001");
  } else if (form_.State().mode == Mode::FreeJoin) {
    setWindowTitle("选择任意文件进行合并( *.* )");
    fileList_->SetPattern("*.*");
  }
}

void FrmSelectFile::FolderChanged() {
  try {
    fileList_->SetPath(folderList_->Path());
  } catch (const Failure& failure) {
    // On failure the file list is emptied so no file of the previous folder stays choosable. The
    // path box still shows the new folder.
    fileList_->clear();
    ReportFolderProblem(this, folderList_->Path(), failure.Description());
  }
  pathBox_->setText(folderList_->Path());
  okButton_->setEnabled(false);
}

void FrmSelectFile::DriveChanged() {
  ChangeDrive(this, driveList_, folderList_, resettingDrive_, [this](const QString& drive) {
    pathBox_->setText(drive);
    okButton_->setEnabled(false);
  });
}

void FrmSelectFile::FileChosen(const QString& name) {
  // The folder is kept beside the path because a series join takes both.
  selectedFolder_ = JoinPath(fileList_->Path(), {});
  selectedPath_ = JoinPath(fileList_->Path(), name);
  pathBox_->setText(selectedPath_);
  okButton_->setEnabled(true);
}

void FrmSelectFile::FileTaken(const QString& name) {
  FileChosen(name);
  // Pressing OK through the button runs the same Accept path as a single click followed by OK.
  okButton_->click();
}

void FrmSelectFile::Accept() {
  // This window goes away once closed: the steps after the close use only
  // these copies.
  Form1& form = form_;
  // These copies are taken before any close, which may make the picker go away.
  const std::string path = ToNative(selectedPath_);
  const std::string folder = ToNative(selectedFolder_);
  // okRunning_ is true only during this close, so closeEvent does not report OK as a cancellation.
  const auto closeFromOk = [this] {
    okRunning_ = true;
    close();
    okRunning_ = false;
  };
  switch (form.State().mode) {
    case Mode::Split:
      form.ChooseSplitSource(path);
      closeFromOk();
      break;
    case Mode::SeriesJoin:
      // A series load closes the picker first. A free entry is added while the picker is still
      // open, under the guard, and only then closes it.
      closeFromOk();
      form.RunOperation([&] { OpenSeries(form.Window(), form.State(), folder, path); });
      break;
    case Mode::FreeJoin: {
      const Form1::MessagesBelongTo toThisPicker(form, this);
      form.RunOperation([&] { AddFreeEntry(form.Window(), form.State(), path); });
      closeFromOk();
      break;
    }
    case Mode::None:
      // With no mode, OK does nothing and the picker stays open.
      break;
  }
}

void FrmSelectFile::closeEvent(QCloseEvent* event) {
  // Every close not made from OK, whether by Cancel or the window's own close, counts as
  // cancelling the picker.
  if (!okRunning_) form_.SourcePickerCancelled();
  event->accept();
}

}  // namespace trelvo::ui
