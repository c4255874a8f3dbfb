#include "tests/ui/ui_fixture.h"

namespace trelvo::testing {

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
  form_ = std::make_unique<ui::Form1>(state_, ui::Form1::Environment{folder, [this] { ++endCalls_; }, volume_});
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
