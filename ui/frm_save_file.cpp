#include "ui/frm_save_file.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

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

const QChar kSeparator(platform::kSeparator);

}  // namespace

// A window of the main window's, so that it stays in front of it.
FrmSaveFile::FrmSaveFile(Form1& form) : QWidget(&form, Qt::Dialog), form_(form) {
  setObjectName("frmSaveFile");
  const Twips tw(form.logicalDpiX());
  FixWindow(this, tw(4800), tw(3210), "保存");

  text1 = Placed(new QLineEdit(this), "Text1", tw.Rect(960, 120, 3735, 270));
  text2 = Placed(new QLineEdit(this), "Text2", tw.Rect(120, 480, 4575, 270));
  dir1 = Placed(new DirList(this), "Dir1", tw.Rect(120, 960, 4575, 1560));
  drive1 = Placed(new DriveList(this), "Drive1", tw.Rect(120, 2760, 1455, 300));
  command1 = MakeDialogButton(this, "Command1", "确定", tw.Rect(1680, 2760, 1455, 300));
  command2 = MakeDialogButton(this, "Command2", "取消", tw.Rect(3240, 2760, 1455, 300));

  StartAtCurrentFolder(this, drive1, dir1, nullptr);
  drive1->onChange = [this] { Drive1_Change(); };
  dir1->onChange = [this] { Dir1_Change(); };
  connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  ConnectDialogKeys(this, {text1, text2}, command1, command2);
}

bool FrmSaveFile::Form_Load() {
  setWindowIcon(form_.windowIcon());
  command1->setEnabled(false);
  AppState& state = form_.State();
  if (state.mode == Mode::Split) {
    text1->hide();
    drawnLines_ = {"", " 请选择文件的保存路径："};
    return true;
  }
  drawnLines_ = {"", " 文件名："};
  // What the list holds decides the proposal, not the mode: a cancelled
  // picker swaps the mode without changing the list.
  const JoinProposal proposal = ProposeJoinDestination(state.joinList);
  text1->setText(FromNative(proposal.name));
  if (proposal.folder.empty()) return false;
  try {
    const QString folder = FromNative(proposal.folder);
    drive1->SetDrive(folder);
    dir1->SetPath(folder);
  } catch (const Failure&) {
    return false;
  }
  text2->setText(dir1->Path());
  command1->setEnabled(true);
  return true;
}

bool FrmSaveFile::ProposeCurrentFolder() {
  const QString folder = FromNative(platform::CurrentFolder());
  try {
    dir1->SetPath(folder);
  } catch (const Failure& failure) {
    ReportFolderProblem(this, folder, failure.Description());
    return false;
  }
  drive1->ShowDriveOf(folder);
  text2->setText(dir1->Path());
  command1->setEnabled(true);
  return true;
}

void FrmSaveFile::Dir1_Change() {
  text2->setText(dir1->Path());
  command1->setEnabled(true);
}

void FrmSaveFile::Drive1_Change() {
  ChangeDrive(this, drive1, dir1, resettingDrive_, [this](const QString& drive) {
    text2->setText(drive);
    command1->setEnabled(true);
  });
}

void FrmSaveFile::Command1_Click() {
  // A series load or a split is running: nothing here may half happen (an
  // answered overwrite question, a cleared option) before the join is refused.
  if (form_.OperationRunning()) {
    QApplication::beep();
    return;
  }
  QString folder = text2->text().trimmed();
  if (!folder.endsWith(kSeparator)) folder += kSeparator;
  text2->setText(folder);
  try {
    platform::MakeFolder(ToNative(folder));
  } catch (const Failure& failure) {
    if (failure.Number() != err::PathFileAccess) {
      ShowMessage(this, "路径不正确。", Buttons::Ok, Icon::None);
      return;
    }
  }
  ConfirmDestination();
}

void FrmSaveFile::Command2_Click() { close(); }

void FrmSaveFile::ConfirmDestination() {
  // This window is gone once closed: the steps after the close use only
  // these copies.
  Form1& form = form_;
  const Mode mode = form.State().mode;
  if (mode == Mode::Split) {
    form.label5->setText(text2->text());
    close();
    return;
  }
  if (mode == Mode::None) {
    close();
    return;
  }
  {
    const Form1::MessagesBelongTo toThisDialog(form, this);
    try {
      if (ConfirmJoinDestination(form.Window(), form.State(), ToNative(text2->text()),
                                 ToNative(text1->text())) != DestinationCheck::Proceed) {
        return;
      }
    } catch (const Failure& failure) {
      ReportJoinFailure(form.Window(), failure);
      return;
    }
  }
  close();
  form.RunOperation([&form] { StartJoin(form.Window(), form.State()); });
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
