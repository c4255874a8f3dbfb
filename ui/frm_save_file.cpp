/*
 * Builds the destination dialog and wires drive and folder changes into the folder box, OK into
 * Accept and Cancel into close. Form_Load must follow construction; OpenDestinationDialog calls it
 * and falls back to ProposeCurrentFolder when it returns false. Accept normalises and creates the
 * folder, then ConfirmDestination passes it to Form1 for a split. For a join it confirms a target,
 * closes, and runs the join from copies of the form reference and target. OK stays disabled until
 * a folder has been shown or picked.
 */
#include "ui/frm_save_file.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <optional>

#include "core/join_destination.h"
#include "core/joiner.h"
#include "core/piece_names.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "ui/dialog_common.h"
#include "ui/form1.h"
#include "ui/message_box.h"

namespace trelvo::ui {
namespace {

// Appended by Accept to a folder that does not already end with it.
const QChar kSeparator(platform::kSeparator);

}  // namespace

// A window of the main window's, so that it stays in front of it.
FrmSaveFile::FrmSaveFile(Form1& form) : QWidget(&form, Qt::Dialog), form_(form) {
  setObjectName("frmSaveFile");
  // Every size and position below passes through tw, which is built from the form's horizontal
  // logical DPI.
  const Twips tw(form.logicalDpiX());
  FixWindow(this, tw(4800), tw(3210), "保存");

  nameBox_ = Placed(new QLineEdit(this), "Text1", tw.Rect(960, 120, 3735, 270));
  folderBox_ = Placed(new QLineEdit(this), "Text2", tw.Rect(120, 480, 4575, 270));
  folderList_ = Placed(new DirList(this), "Dir1", tw.Rect(120, 960, 4575, 1560));
  driveList_ = Placed(new DriveList(this), "Drive1", tw.Rect(120, 2760, 1455, 300));
  okButton_ = MakeDialogButton(this, "Command1", "确定", tw.Rect(1680, 2760, 1455, 300));
  cancelButton_ = MakeDialogButton(this, "Command2", "取消", tw.Rect(3240, 2760, 1455, 300));

  StartAtCurrentFolder(this, driveList_, folderList_, nullptr);
  driveList_->onChange = [this] { DriveChanged(); };
  folderList_->onChange = [this] { FolderChanged(); };
  connect(okButton_, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { close(); });
  ConnectDialogKeys(this, {nameBox_, folderBox_}, okButton_, cancelButton_);
}

bool FrmSaveFile::Form_Load() {
  setWindowIcon(form_.windowIcon());
  // In split mode nothing below enables OK, so it waits until the user changes drive or folder.
  okButton_->setEnabled(false);
  AppState& state = form_.State();
  if (state.mode == Mode::Split) {
    nameBox_->hide();
    drawnLines_ = {"", " 请选择文件的保存路径："};
    return true;
  }
  drawnLines_ = {"", " 文件名："};
  // What the list holds decides the proposal, not the mode: a cancelled
  // picker swaps the mode without changing the list.
  const JoinProposal proposal = ProposeJoinDestination(state.joinList);
  nameBox_->setText(FromNative(proposal.name));
  // With no proposed folder the name is still filled in, and the opener then offers the current
  // folder instead.
  if (proposal.folder.empty()) return false;
  try {
    const QString folder = FromNative(proposal.folder);
    driveList_->SetDrive(folder);
    folderList_->SetPath(folder);
  } catch (const Failure&) {
    return false;
  }
  folderBox_->setText(folderList_->Path());
  okButton_->setEnabled(true);
  return true;
}

bool FrmSaveFile::ProposeCurrentFolder() {
  const QString folder = FromNative(platform::CurrentFolder());
  try {
    folderList_->SetPath(folder);
  } catch (const Failure& failure) {
    ReportFolderProblem(this, folder, failure.Description());
    return false;
  }
  // The drive list follows only after the folder list has accepted the path, so both agree.
  driveList_->ShowDriveOf(folder);
  folderBox_->setText(folderList_->Path());
  okButton_->setEnabled(true);
  return true;
}

void FrmSaveFile::FolderChanged() {
  folderBox_->setText(folderList_->Path());
  okButton_->setEnabled(true);
}

void FrmSaveFile::DriveChanged() {
  ChangeDrive(this, driveList_, folderList_, resettingDrive_, [this](const QString& drive) {
    folderBox_->setText(drive);
    okButton_->setEnabled(true);
  });
}

void FrmSaveFile::Accept() {
  // A series load or a split is running: nothing here may half happen (an
  // answered overwrite question, a cleared option) before the join is refused.
  if (form_.OperationRunning()) {
    QApplication::beep();
    return;
  }
  // A typed folder without a trailing separator gets one appended. The box is rewritten because
  // ConfirmDestination reads the folder back from it.
  QString folder = folderBox_->text().trimmed();
  if (!folder.endsWith(kSeparator)) folder += kSeparator;
  folderBox_->setText(folder);
  try {
    platform::MakeFolder(ToNative(folder));
  } catch (const Failure& failure) {
    // A folder that already exists is fine. Any other failure leaves the dialog open after the
    // message.
    if (failure.Kind() != FailureKind::Exists) {
      ShowMessage(this, "路径不正确。", Buttons::Ok, Icon::None);
      return;
    }
  }
  ConfirmDestination();
}

void FrmSaveFile::ConfirmDestination() {
  // This window is gone once closed: the steps after the close use only
  // these copies.
  Form1& form = form_;
  const Mode mode = form.State().mode;
  if (mode == Mode::Split) {
    // The split folder is handed over before close, while the dialog still exists.
    form.ChooseSplitFolder(ToNative(folderBox_->text()));
    close();
    return;
  }
  if (mode == Mode::None) {
    // With no mode there is nothing to confirm, and the dialog just closes.
    close();
    return;
  }
  std::optional<JoinTarget> target;
  {
    // The guard is scoped to the confirmation, so it ends before close. A refused destination
    // returns with the dialog still open for another try.
    const Form1::MessagesBelongTo toThisDialog(form, this);
    target = ConfirmJoinDestination(form.Window(), form.State(), ToNative(folderBox_->text()),
                                    ToNative(nameBox_->text()));
    if (!target) return;
  }
  // The option shows that the sources stay.
  if (target->keepSources) form.ClearOption(Option::DeleteAfterJoin);
  close();
  // The lambda captures the locals form and target, not members of the closed dialog.
  form.RunOperation([&form, &target] { StartJoin(form.Window(), form.State(), *target); });
}

void FrmSaveFile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  for (int i = 0; i < drawnLines_.size(); ++i) {
    painter.drawText(0, i * metrics.lineSpacing() + metrics.ascent(), drawnLines_[i]);
  }
}

FrmSaveFile* OpenDestinationDialog(Form1& form, FrmSaveFile* current) {
  if (current != nullptr) {
    current->close();
    current->deleteLater();
  }
  auto* dialog = new FrmSaveFile(form);
  // The proposed folder cannot be shown: offer the current one.
  if (!dialog->Form_Load()) dialog->ProposeCurrentFolder();
  dialog->show();
  return dialog;
}

}  // namespace trelvo::ui
