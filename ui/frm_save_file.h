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
  void Drive1_Change();
  void Dir1_Change();
  void Command1_Click();
  void Command2_Click();
  void ConfirmDestination();

  // The text lines drawn on the dialog's surface.
  QStringList DrawnLines() const { return drawnLines_; }

  QLineEdit* text1 = nullptr;
  QLineEdit* text2 = nullptr;
  DirList* dir1 = nullptr;
  DriveList* drive1 = nullptr;
  QPushButton* command1 = nullptr;
  QPushButton* command2 = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Form1& form_;
  QStringList drawnLines_;
  bool resettingDrive_ = false;
};

// Opens the destination dialog afresh, as the split panel's 保存 button and
// the join panel's start button do; `current`, the previous one, is closed
// and goes away. A closed dialog only hides: it may still be running the
// handler that closed it.
FrmSaveFile* OpenDestinationDialog(Form1& form, FrmSaveFile* current);

}  // namespace trelvo::ui
