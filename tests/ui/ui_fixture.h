#pragma once
// A main window on a temporary program folder, with message boxes answered
// from a script and recorded.

#include <QAbstractItemView>
#include <QListWidget>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>
#include <functional>
#include <memory>
#include <vector>

#include "core/app_state.h"
#include "tests/support/fake_volume.h"
#include "tests/support/temp_folder.h"
#include "ui/form1.h"
#include "ui/message_box.h"

namespace trelvo::testing {

// A click where a person clicks: on whatever control lies at that point of
// `widget` (the edit part of a combo box, a list's viewport), once its window
// is active, as a window manager makes it on a click. The default point is
// the middle of `widget`.
void RealClick(QWidget* widget, std::optional<QPoint> at = std::nullopt,
               Qt::MouseButton button = Qt::LeftButton);
void RealDoubleClick(QWidget* widget, std::optional<QPoint> at = std::nullopt);
// Keys as a keyboard sends them: to the widget that has the focus.
void Type(const QString& text);
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The rows a list view shows, and where row `row` is drawn.
QStringList Rows(const QAbstractItemView* list);
QRect RowRect(const QAbstractItemView* list, int row);
// The control of `window` with that object name; the test ends when there is
// none, or when it is of another kind.
QWidget* FindNamed(QWidget* window, const QString& name);
template <typename Control = QWidget>
Control* Named(QWidget* window, const QString& name) {
  auto* control = dynamic_cast<Control*>(FindNamed(window, name));
  if (control == nullptr) qFatal("%s is of another kind", qPrintable(name));
  return control;
}
// A click on the control of `window` with that object name.
void ClickNamed(QWidget* window, const QString& name, Qt::MouseButton button = Qt::LeftButton);
// Files dragged from a file manager and dropped on `target`; true when the
// target took them.
bool DropFiles(QWidget* target, const QStringList& paths);
// The row of a list showing `text` (blanks around it aside), clicked or
// double-clicked as a person does.
void ClickRow(QAbstractItemView* list, const QString& text);
void DoubleClickRow(QAbstractItemView* list, const QString& text);

class UiFixture {
 public:
  UiFixture();
  ~UiFixture();

  // Makes the window (not loaded yet).
  ui::Form1& Make();
  // Makes the window and runs its start-up.
  ui::Form1& Load();
  ui::Form1& Form() { return *form_; }
  AppState& State() { return state_; }
  const TempFolder& AppDir() const { return appDir_; }
  // The user's own settings folder, as the window is told it.
  const TempFolder& UserDir() const { return userDir_; }
  TempFolder& Work() { return work_; }
  FakeVolume& Volume() { return *volume_; }

  void Answer(trelvo::Answer answer) { answers_.push_back(answer); }
  // Runs when a question is shown, before it is answered.
  std::function<void()> onQuestion;
  const std::vector<ui::MessageRequest>& Messages() const { return messages_; }
  QStringList MessageTexts() const;
  int EndProgramCalls() const { return endCalls_; }

 private:
  TempFolder appDir_;
  TempFolder userDir_;
  TempFolder work_;
  AppState state_;
  std::shared_ptr<FakeVolume> volume_ = std::make_shared<FakeVolume>();
  std::unique_ptr<ui::Form1> form_;
  std::deque<trelvo::Answer> answers_;
  std::vector<ui::MessageRequest> messages_;
  int endCalls_ = 0;
};

}  // namespace trelvo::testing
