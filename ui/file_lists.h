#pragma once
// The drive, folder and file lists of the file dialogs. Setting a list's
// drive or folder in code runs its change handler, as a user's choice does.

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <functional>

#include "ui/strings.h"

namespace trelvo::ui {

// `name` in `folder`, with one separator between them, also at a root; an
// empty name gives the folder ending in a separator.
QString JoinPath(const QString& folder, const QString& name);

// The machine's volumes, named by their root folders.
class DriveList : public QComboBox {
 public:
  explicit DriveList(QWidget* parent);
  QString Drive() const { return drive_; }
  // Chooses the volume that holds `path` and runs onChange.
  void SetDrive(const QString& path);
  // The same without running onChange, for the lists' starting state.
  void ShowDriveOf(const QString& path);
  // The volume that holds `path`.
  QString DriveOf(const QString& path) const;

  std::function<void()> onChange;

 private:
  QString drive_;
};

// The current folder's path from the root down, then its subfolders; a
// double click, or Enter on the marked row, opens a folder.
class DirList : public QListWidget {
 public:
  explicit DirList(QWidget* parent);
  // The folder shown, without a trailing separator except at the root.
  QString Path() const { return path_; }
  // Shows `path` and runs onChange; throws Failure when it cannot be read.
  void SetPath(const QString& path);

  std::function<void()> onChange;
  // A folder the user double-clicked cannot be opened.
  std::function<void(const QString& path, const std::string& reason)> onOpenFailed;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open(const QListWidgetItem* item);

  QString path_;
};

// The files of a folder that match a pattern, hidden ones included; Enter on
// the chosen file counts as a double click.
class FileList : public QListWidget {
 public:
  explicit FileList(QWidget* parent);
  QString Path() const { return path_; }
  QString Pattern() const { return pattern_; }
  void SetPattern(const QString& pattern);
  // Throws Failure when the folder cannot be read.
  void SetPath(const QString& path);

  std::function<void(const QString&)> onClick;
  std::function<void(const QString&)> onDoubleClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Refresh();

  QString path_;
  QString pattern_ = "*.*";
};

}  // namespace trelvo::ui
