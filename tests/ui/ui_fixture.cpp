/*
 * Drives widgets as a person would: find the control under a point, make its window active, then
 * send mouse or key events through QtTest. Lookups that find nothing end the test with qFatal.
 * UiFixture installs a message handler that records every request and answers questions from a
 * queue. Make builds Form1 on temporary folders and a shared fake volume, and Load also runs its
 * start-up.
 */
#include "tests/ui/ui_fixture.h"

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

namespace trelvo::testing {

QStringList Rows(const QAbstractItemView* list) {
  QStringList rows;
  const QAbstractItemModel* model = list->model();
  // Only column 0 is read, one string per row, in model order.
  for (int row = 0; row < model->rowCount(); ++row) rows << model->index(row, 0).data().toString();
  return rows;
}

QRect RowRect(const QAbstractItemView* list, int row) {
  return list->visualRect(list->model()->index(row, 0));
}

namespace {

// The control under `at` of `widget`, and the point in its coordinates.
std::pair<QWidget*, QPoint> HitAt(QWidget* widget, std::optional<QPoint> at) {
  const QPoint point = at.value_or(widget->rect().center());
  QWidget* target = widget->childAt(point);
  // childAt gives the deepest child at the point, or null over the widget's own area, which then
  // takes the click itself.
  if (target == nullptr) target = widget;
  QWidget* window = target->window();
  // A window manager activates the window clicked on (a dialog's main
  // window counts as active too, so isActiveWindow() cannot tell).
  if (QApplication::activeWindow() != window) {
    QApplication::setActiveWindow(window);
    if (QApplication::activeWindow() != window) qWarning("the window did not become active");
  }
  // The point is given in `widget` coordinates, so it is mapped into those of `target`, which is
  // `widget` or one of its descendants.
  return {target, target->mapFrom(widget, point)};
}

QWidget* FocusOrFail() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) qFatal("no widget has the focus");
  return focus;
}

}  // namespace

void RealClick(QWidget* widget, std::optional<QPoint> at, Qt::MouseButton button) {
  const auto [target, point] = HitAt(widget, at);
  QTest::mouseClick(target, button, Qt::NoModifier, point);
}

void RealDoubleClick(QWidget* widget, std::optional<QPoint> at) {
  const auto [target, point] = HitAt(widget, at);
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, point);
  QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, point);
}

void Type(const QString& text) { QTest::keyClicks(FocusOrFail(), text); }

void Press(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(FocusOrFail(), static_cast<Qt::Key>(key), modifiers);
}

QWidget* FindNamed(QWidget* window, const QString& name) {
  QWidget* control = window->findChild<QWidget*>(name);
  if (control == nullptr) qFatal("no control named %s", qPrintable(name));
  return control;
}

void ClickNamed(QWidget* window, const QString& name, Qt::MouseButton button) {
  RealClick(FindNamed(window, name), std::nullopt, button);
}

bool DropFiles(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // The drop is only sent when the target accepted the enter event, as a real drag would end
  // there.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

namespace {

// The middle of the row, scrolled into sight as a person would.
QPoint RowCentre(QAbstractItemView* list, const QString& text) {
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex at = model->index(row, 0);
    // The first row whose trimmed text matches wins; later duplicates are never reached.
    if (at.data().toString().trimmed() != text) continue;
    list->scrollTo(at);
    return list->visualRect(at).center();
  }
  qFatal("no row %s", qPrintable(text));
}

}  // namespace

void ClickRow(QAbstractItemView* list, const QString& text) {
  RealClick(list->viewport(), RowCentre(list, text));
}

void DoubleClickRow(QAbstractItemView* list, const QString& text) {
  RealDoubleClick(list->viewport(), RowCentre(list, text));
}

UiFixture::UiFixture() {
  // Ok-only messages are answered Ok without touching the queue or onQuestion. With two
  // Answer(Yes) queued and three questions, the answers are Yes, Yes, then No for YesNo or Cancel
  // otherwise.
  ui::SetMessageHandler([this](const ui::MessageRequest& request) {
    messages_.push_back(request);
    if (request.buttons == Buttons::Ok) return trelvo::Answer::Ok;
    if (onQuestion) onQuestion();
    if (answers_.empty()) {
      return request.buttons == Buttons::YesNo ? trelvo::Answer::No : trelvo::Answer::Cancel;
    }
    const trelvo::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

UiFixture::~UiFixture() {
  // The form goes first, so anything it shows while being destroyed still reaches this fixture's
  // handler, which captures `this`.
  form_.reset();
  ui::SetMessageHandler({});
}

ui::Form1& UiFixture::Make() {
  std::string folder = appDir_.Path();
  // Drops the last character of the path, so "/tmp/a/" becomes "/tmp/a".
  folder.pop_back();  // the executable's folder comes without a separator
  // Each call replaces any earlier form, and the end-program callback only counts its calls.
  form_ = std::make_unique<ui::Form1>(state_, ui::Form1::Environment{folder, userDir_.Path(), [this] { ++endCalls_; }, volume_});
  return *form_;
}

ui::Form1& UiFixture::Load() {
  Make().Form_Load();
  return *form_;
}

QStringList UiFixture::MessageTexts() const {
  QStringList texts;
  for (const auto& message : messages_) texts << message.text;
  return texts;
}

}  // namespace trelvo::testing
