#pragma once
// The source file picker: walks volumes and folders and chooses one file,
// for the split or for the join list, by the mode at the moment of OK.

#include <QPushButton>
#include <QWidget>

#include "ui/file_lists.h"

class QLineEdit;

namespace trelvo::ui {

class Form1;

class FrmSelectFile : public QWidget {
 public:
  explicit FrmSelectFile(Form1& form);

  void Form_Load();
  void Drive1_Change();
  void Dir1_Change();
  void File1_Click(const QString& name);
  void File1_DblClick(const QString& name);
  void Command1_Click();
  void Command2_Click();

  QString SelectedPath() const { return selectedPath_; }
  QString SelectedFolder() const { return selectedFolder_; }

  QLineEdit* text1 = nullptr;
  DirList* dir1 = nullptr;
  FileList* file1 = nullptr;
  DriveList* drive1 = nullptr;
  QPushButton* command1 = nullptr;
  QPushButton* command2 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Form1& form_;
  QString selectedPath_;
  QString selectedFolder_;
  bool okRunning_ = false;
  bool resettingDrive_ = false;
};

}  // namespace trelvo::ui
