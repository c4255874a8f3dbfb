/*
 * Records every message box, failure and panel change in order, and answers questions from a
 * scripted queue taken front first. The test callbacks run at fixed points: onQuestion before an
 * answer is taken, onProcessEvents inside each event pump, onUnload on unload.
 */
#include "tests/support/recording_window.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace trelvo::testing {

trelvo::Answer RecordingWindow::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                           const std::string& title) {
  messages_.push_back({text, buttons, icon, title});
  // OK-only boxes are recorded but take no scripted answer.
  if (buttons == Buttons::Ok) return trelvo::Answer::Ok;
  if (onQuestion) onQuestion(messages_.back());
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    // Once the script runs dry the test fails, and the box gives the refusing answer: No for
    // YesNo, Cancel otherwise.
    return buttons == Buttons::YesNo ? trelvo::Answer::No : trelvo::Answer::Cancel;
  }
  const trelvo::Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingWindow::ShowFailure(const Failure& failure, const std::string& message, Icon icon) {
  failures_.push_back(failure);
  // The base class shows the message, which is how its text reaches Messages().
  WindowOps::ShowFailure(failure, message, icon);
}

void RecordingWindow::ShowSizePrompt() {
  sizePromptShown_ = true;
  log_.push_back("SizePrompt:shown");
}

void RecordingWindow::ShowSplitStatus(const std::string& text) {
  // Showing the status hides the size prompt, as on the real panel.
  sizePromptShown_ = false;
  splitStatusShown_ = true;
  splitStatus_ = text;
  log_.push_back("SplitStatus=" + text);
}

void RecordingWindow::HideSplitStatus() {
  splitStatusShown_ = false;
  log_.push_back("SplitStatus:hidden");
}

void RecordingWindow::ShowPieceCount(std::int64_t pieces) {
  pieceCount_ = std::to_string(pieces);
  log_.push_back("PieceCount=" + pieceCount_);
}

void RecordingWindow::ShowSplitDestination() {
  destinationShown_ = true;
  log_.push_back("Destination:shown");
}

void RecordingWindow::ShowJoinStatus(const std::string& text) {
  joinStatus_ = text;
  log_.push_back("JoinStatus=" + text);
}

void RecordingWindow::ProcessEvents() {
  ++processEventsCalls_;
  if (onProcessEvents) onProcessEvents();
  // Checked after the callback, so a stop it requests ends this same call.
  if (stopRequested_) throw OperationStopped();
}

void RecordingWindow::UnloadMainWindow() {
  unloaded_ = true;
  if (onUnload) onUnload();
}

}  // namespace trelvo::testing
