#include "ui/file_lists.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "ui/widgets.h"

namespace trelvo::ui {
namespace {

constexpr int kPathRole = Qt::UserRole;
const QChar kSeparator(platform::kSeparator);

// Where `folder`'s path starts: a drive's root ("C:\") on Windows, else the
// separator. "C:" alone would mean the drive's current folder, not its root.
QString RootOf([[maybe_unused]] const QString& folder) {
#ifdef _WIN32
  if (folder.size() >= 2 && folder[0].isLetter() && folder[1] == ':') return folder.left(2) + kSeparator;
#endif
  return QString(kSeparator);
}

// The file list keeps the classic "*.*" meaning: every file, with or
// without a point in its name.
std::string NativePattern(const QString& pattern) {
  return pattern == "*.*" ? std::string("*") : ToNative(pattern);
}

}  // namespace

QString JoinPath(const QString& folder, const QString& name) {
  return folder.endsWith(kSeparator) ? folder + name : folder + kSeparator + name;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  for (const auto& root : platform::VolumeRoots()) addItem(FromNative(root));
  connect(this, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { SetDrive(itemText(index)); });
}

QString DriveList::DriveOf(const QString& path) const {
  std::vector<std::string> roots;
  for (int i = 0; i < count(); ++i) roots.push_back(ToNative(itemText(i)));
  const std::string root = platform::VolumeOf(ToNative(path), roots);
  return root.empty() ? QString(kSeparator) : FromNative(root);
}

void DriveList::ShowDriveOf(const QString& path) {
  drive_ = DriveOf(path);
  const int index = findText(drive_);
  if (index >= 0) setCurrentIndex(index);
}

void DriveList::SetDrive(const QString& path) {
  ShowDriveOf(path);
  if (onChange) onChange();
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new RoomyRows(this));
  connect(this, &QListWidget::itemDoubleClicked, this, &DirList::Open);
}

void DirList::Open(const QListWidgetItem* item) {
  const QString target = item->data(kPathRole).toString();
  try {
    SetPath(target);
  } catch (const Failure& failure) {
    if (onOpenFailed) onOpenFailed(target, failure.Description());
  }
}

void DirList::keyPressEvent(QKeyEvent* event) {
  // Without this a keyboard can mark a folder but never open it, and a
  // split's destination dialog never enables OK. Taken here, Enter does
  // not go on to the dialog.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && currentItem() != nullptr) {
    Open(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirList::SetPath(const QString& path) {
  QString folder = path.isEmpty() ? QString(kSeparator) : path;
  const QString root = RootOf(folder);
  while (folder.size() > root.size() && folder.endsWith(kSeparator)) folder.chop(1);
  if (folder.size() < root.size()) folder = root;
  const auto subfolders = platform::ListSubfolders(ToNative(folder));

  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // The path from the root down, each level indented one step further.
  QString walked = root;
  int depth = 0;
  const auto addRow = [this](const QIcon& icon, const QString& text, const QString& target, int indent) {
    auto* item = new QListWidgetItem(icon, QString(indent * 2, ' ') + text, this);
    item->setData(kPathRole, target);
  };
  addRow(open, walked, walked, depth++);
  for (const QString& part : folder.mid(root.size()).split(kSeparator, Qt::SkipEmptyParts)) {
    walked = JoinPath(walked, part);
    addRow(open, part, walked, depth++);
  }
  for (const auto& name : subfolders) {
    addRow(closed, FromNative(name), JoinPath(folder, FromNative(name)), depth);
  }
  setCurrentRow(depth - 1);
  path_ = folder;
  if (onChange) onChange();
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new RoomyRows(this));
  // A file chosen with the arrow keys is chosen as by a click; a click on
  // the file already chosen counts again.
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    const auto chosen = selectedItems();
    if (!chosen.isEmpty() && onClick) onClick(chosen.front()->text());
  });
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (onClick) onClick(item->text());
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (onDoubleClick) onDoubleClick(item->text());
  });
}

void FileList::keyPressEvent(QKeyEvent* event) {
  // Tabbing into the list marks its first file without choosing it; the
  // first arrow key chooses that file rather than skipping past it.
  const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
  if (arrow && selectedItems().isEmpty() && currentItem() != nullptr) {
    currentItem()->setSelected(true);
    return;
  }
  // Enter on the chosen file is a double click on it.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && currentItem() != nullptr && currentItem()->isSelected()) {
    if (onDoubleClick) onDoubleClick(currentItem()->text());
    return;
  }
  QListWidget::keyPressEvent(event);
}

void FileList::SetPattern(const QString& pattern) {
  pattern_ = pattern;
  if (!path_.isEmpty()) Refresh();
}

void FileList::SetPath(const QString& path) {
  const QString previous = path_;
  path_ = path;
  try {
    Refresh();
  } catch (...) {
    path_ = previous;
    throw;
  }
}

void FileList::Refresh() {
  const auto names = platform::ListMatchingFiles(ToNative(path_), NativePattern(pattern_));
  clear();
  for (const auto& name : names) addItem(FromNative(name));
}

}  // namespace trelvo::ui
