#pragma once
// A stand-in for the main window that records what the engine shows and
// answers questions from a script.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/window_ops.h"

namespace trelvo::testing {

struct ShownMessage {
  std::string text;
  Buttons buttons;
  Icon icon;
  std::string title;
  bool operator==(const ShownMessage&) const = default;
};

class RecordingWindow : public WindowOps {
 public:
  // Answers for the next questions, in order. A question without a scripted
  // answer fails the test. OK-only boxes need no answer.
  void Answer(trelvo::Answer answer) { answers_.push_back(answer); }
  void SetOption(Option option, int value) { options_[static_cast<int>(option)] = value; }

  const std::vector<ShownMessage>& Messages() const { return messages_; }
  // The failures reported through ShowFailure, whose messages are in
  // Messages() as the window shows them.
  const std::vector<Failure>& Failures() const { return failures_; }
  // Every change of what the window shows, as "SplitStatus=text",
  // "PieceCount=3" or "SizePrompt:shown".
  const std::vector<std::string>& Log() const { return log_; }
  bool SizePromptShown() const { return sizePromptShown_; }
  bool SplitStatusShown() const { return splitStatusShown_; }
  bool DestinationShown() const { return destinationShown_; }
  const std::string& SplitStatus() const { return splitStatus_; }
  const std::string& PieceCount() const { return pieceCount_; }
  const std::string& JoinStatus() const { return joinStatus_; }
  int ProcessEventsCalls() const { return processEventsCalls_; }
  bool Unloaded() const { return unloaded_; }
  bool Busy() const { return busy_; }

  // Runs inside every ProcessEvents call, as a user's action would.
  std::function<void()> onProcessEvents;
  // What closing the window does: from then on ProcessEvents throws
  // OperationStopped (also the call that is running, as the real window's).
  void RequestStop() { stopRequested_ = true; }
  // Runs when the engine unloads the window, where the real program ends.
  std::function<void()> onUnload;
  // Runs when a question is shown, before its answer is taken: what the
  // user does while the box is open (changing the disk, say).
  std::function<void(const ShownMessage&)> onQuestion;

  trelvo::Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& title = {}) override;
  void ShowFailure(const Failure& failure, const std::string& message, Icon icon) override;
  void ShowSizePrompt() override;
  void ShowSplitStatus(const std::string& text) override;
  void HideSplitStatus() override;
  void ShowPieceCount(std::int64_t pieces) override;
  void ShowSplitDestination() override;
  void ShowJoinStatus(const std::string& text) override;
  int OptionValue(Option option) const override { return options_[static_cast<int>(option)]; }
  void SetBusyPointer(bool busy) override { busy_ = busy; }
  void ProcessEvents() override;
  void UnloadMainWindow() override;

 private:
  std::deque<trelvo::Answer> answers_;
  std::array<int, kOptionCount> options_{};
  std::vector<ShownMessage> messages_;
  std::vector<Failure> failures_;
  std::vector<std::string> log_;
  // The split panel as the split button leaves it: the size prompt
  // hidden, the status not yet shown, and for a split onto removable disks
  // the destination hidden.
  bool sizePromptShown_ = false;
  bool splitStatusShown_ = false;
  bool destinationShown_ = false;
  std::string splitStatus_;
  std::string pieceCount_;
  std::string joinStatus_;
  int processEventsCalls_ = 0;
  bool unloaded_ = false;
  bool busy_ = false;
  bool stopRequested_ = false;
};

}  // namespace trelvo::testing
