#pragma once
// The destination dialog: the folder of a split's pieces, or the folder and
// name of a joined file, which it then starts.

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "ui/file_lists.h"

class QLineEdit;

namespace trelvo::ui {

class Form1;

class FrmSaveFile : public QWidget {
 public:
  explicit FrmSaveFile(Form1& form);

  // The creation steps; false when the proposed folder of a join cannot be
  // shown (the opener then offers the current folder).
  bool Form_Load();
  // Shows the process's current folder instead of a proposal that failed;
  // false (after saying why) when even that cannot be shown.
  bool ProposeCurrentFolder();

  // The text lines drawn on the dialog's surface.
  QStringList DrawnLines() const { return drawnLines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DriveChanged();
  void FolderChanged();
  void Accept();
  void ConfirmDestination();

  Form1& form_;
  QStringList drawnLines_;
  bool resettingDrive_ = false;

  QLineEdit* nameBox_ = nullptr;         // Text1
  QLineEdit* folderBox_ = nullptr;       // Text2
  DirList* folderList_ = nullptr;        // Dir1
  DriveList* driveList_ = nullptr;       // Drive1
  QPushButton* okButton_ = nullptr;      // Command1
  QPushButton* cancelButton_ = nullptr;  // Command2
};

// Opens the destination dialog afresh, as the split panel's 保存 button and
// the join panel's start button do; `current`, the previous one, is closed
// and goes away. A closed dialog only hides: it may still be running the
// handler that closed it.
FrmSaveFile* OpenDestinationDialog(Form1& form, FrmSaveFile* current);

}  // namespace trelvo::ui
