#include "tests/support/recording_window.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvo::testing {

const char* LabelName(StatusLabel label) {
  switch (label) {
    case StatusLabel::Percent1: return "Percent1";
    case StatusLabel::Percent2: return "Percent2";
    case StatusLabel::Percent3: return "Percent3";
    case StatusLabel::Label4: return "Label4";
    case StatusLabel::Label5: return "Label5";
    case StatusLabel::Label6: return "Label6";
  }
  return "?";
}

RecordingWindow::RecordingWindow() {
  // The split panel as the split button leaves it: the size prompt hidden,
  // the progress line not yet shown.
  visible_[StatusLabel::Percent1] = false;
  visible_[StatusLabel::Percent2] = false;
}

trelvo::Answer RecordingWindow::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                           const std::string& title) {
  messages_.push_back({text, buttons, icon, title});
  if (buttons == Buttons::Ok) return trelvo::Answer::Ok;
  if (onQuestion) onQuestion(messages_.back());
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return buttons == Buttons::YesNo ? trelvo::Answer::No : trelvo::Answer::Cancel;
  }
  const trelvo::Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingWindow::SetCaption(StatusLabel label, const std::string& text) {
  captions_[label] = text;
  log_.push_back(std::string(LabelName(label)) + "=" + text);
}

std::string RecordingWindow::Caption(StatusLabel label) const {
  const auto it = captions_.find(label);
  return it == captions_.end() ? std::string() : it->second;
}

void RecordingWindow::SetVisible(StatusLabel label, bool visible) {
  visible_[label] = visible;
  log_.push_back(std::string(LabelName(label)) + (visible ? ":shown" : ":hidden"));
}

bool RecordingWindow::Visible(StatusLabel label) const {
  const auto it = visible_.find(label);
  return it == visible_.end() || it->second;
}

void RecordingWindow::SetOptionValue(Option option, int value) {
  options_[static_cast<int>(option)] = value;
}

void RecordingWindow::ProcessEvents() {
  ++processEventsCalls_;
  if (onProcessEvents) onProcessEvents();
  if (stopRequested_) throw OperationStopped();
}

void RecordingWindow::UnloadMainWindow() { unloaded_ = true; }

}  // namespace trelvo::testing
