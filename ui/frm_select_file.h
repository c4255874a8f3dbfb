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

  // Titles the picker and filters its files for the mode it opens in.
  void Form_Load();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void DriveChanged();
  void FolderChanged();
  void FileChosen(const QString& name);
  void FileTaken(const QString& name);
  void Accept();

  Form1& form_;
  QString selectedPath_;
  QString selectedFolder_;
  bool okRunning_ = false;
  bool resettingDrive_ = false;

  QLineEdit* pathBox_ = nullptr;       // Text1
  DirList* folderList_ = nullptr;      // Dir1
  FileList* fileList_ = nullptr;       // File1
  DriveList* driveList_ = nullptr;     // Drive1
  QPushButton* okButton_ = nullptr;    // Command1
  QPushButton* cancelButton_ = nullptr;  // Command2
};

}  // namespace trelvo::ui
