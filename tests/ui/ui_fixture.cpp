#include "tests/ui/ui_fixture.h"

#include <QApplication>
#include <QtTest>

namespace trelvo::testing {

QStringList Rows(const QAbstractItemView* list) {
  QStringList rows;
  const QAbstractItemModel* model = list->model();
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
  if (target == nullptr) target = widget;
  QWidget* window = target->window();
  // A window manager activates the window clicked on (a dialog's main
  // window counts as active too, so isActiveWindow() cannot tell).
  if (QApplication::activeWindow() != window) {
    QApplication::setActiveWindow(window);
    if (QApplication::activeWindow() != window) qWarning("the window did not become active");
  }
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

UiFixture::UiFixture() {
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
  form_.reset();
  ui::SetMessageHandler({});
}

ui::Form1& UiFixture::Make() {
  std::string folder = appDir_.Path();
  folder.pop_back();  // the executable's folder comes without a separator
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
