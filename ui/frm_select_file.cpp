#include "ui/frm_select_file.h"

#include <QCloseEvent>
#include <QLineEdit>

#include "core/join_list.h"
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

  text1 = Placed(new QLineEdit(this), "Text1", tw.Rect(120, 120, 5415, 270));
  dir1 = Placed(new DirList(this), "Dir1", tw.Rect(120, 600, 2775, 2610));
  file1 = Placed(new FileList(this), "File1", tw.Rect(3120, 600, 2415, 2610));
  drive1 = Placed(new DriveList(this), "Drive1", tw.Rect(120, 3360, 1575, 300));
  command1 = MakeDialogButton(this, "Command1", "确定", tw.Rect(2040, 3360, 1575, 300));
  command2 = MakeDialogButton(this, "Command2", "取消", tw.Rect(3960, 3360, 1575, 300));

  StartAtCurrentFolder(this, drive1, dir1, file1);
  drive1->onChange = [this] { Drive1_Change(); };
  dir1->onChange = [this] { Dir1_Change(); };
  file1->onClick = [this](const QString& name) { File1_Click(name); };
  file1->onDoubleClick = [this](const QString& name) { File1_DblClick(name); };
  connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  ConnectDialogKeys(this, {text1}, command1, command2);
}

void FrmSelectFile::Form_Load() {
  setWindowIcon(form_.windowIcon());
  command1->setEnabled(false);
  if (form_.State().mode == Mode::SeriesJoin) {
    setWindowTitle("选择要合并的文件( *.001 )");
    file1->SetPattern("*.001");
  } else if (form_.State().mode == Mode::FreeJoin) {
    setWindowTitle("选择任意文件进行合并( *.* )");
    file1->SetPattern("*.*");
  }
}

void FrmSelectFile::Dir1_Change() {
  try {
    file1->SetPath(dir1->Path());
  } catch (const Failure& failure) {
    file1->clear();
    ReportFolderProblem(this, dir1->Path(), failure.Description());
  }
  text1->setText(dir1->Path());
  command1->setEnabled(false);
}

void FrmSelectFile::Drive1_Change() {
  ChangeDrive(this, drive1, dir1, resettingDrive_, [this](const QString& drive) {
    text1->setText(drive);
    command1->setEnabled(false);
  });
}

void FrmSelectFile::File1_Click(const QString& name) {
  const QString folder = file1->Path();
  const QChar separator(platform::kSeparator);
  if (folder.endsWith(separator)) {
    selectedPath_ = folder + name;
    selectedFolder_ = folder;
  } else {
    selectedPath_ = folder + separator + name;
    selectedFolder_ = folder + separator;
  }
  text1->setText(selectedPath_);
  command1->setEnabled(true);
}

void FrmSelectFile::File1_DblClick(const QString& name) {
  File1_Click(name);
  command1->click();
}

void FrmSelectFile::Command1_Click() {
  // This window goes away once closed: the steps after the close use only
  // these copies.
  Form1& form = form_;
  const std::string path = ToNative(selectedPath_);
  const std::string folder = ToNative(selectedFolder_);
  const auto closeFromOk = [this] {
    okRunning_ = true;
    close();
    okRunning_ = false;
  };
  switch (form.State().mode) {
    case Mode::Split:
      form.label4->setText(selectedPath_);
      form.label5->setText(selectedFolder_);
      closeFromOk();
      break;
    case Mode::SeriesJoin:
      closeFromOk();
      RunListChange(form, [&] { OpenSeries(form.Window(), form.State(), folder, path); });
      break;
    case Mode::FreeJoin: {
      const Form1::MessagesBelongTo toThisPicker(form, this);
      RunListChange(form, [&] { AddFreeEntry(form.Window(), form.State(), path); });
      closeFromOk();
      break;
    }
    case Mode::None:
      break;
  }
}

void FrmSelectFile::Command2_Click() { close(); }

void FrmSelectFile::closeEvent(QCloseEvent* event) {
  if (!okRunning_) {
    if (form_.State().mode == Mode::SeriesJoin) {
      form_.SetMode(3);
    } else if (form_.State().mode == Mode::FreeJoin) {
      form_.SetMode(2);
    }
  }
  event->accept();
}

}  // namespace trelvo::ui
