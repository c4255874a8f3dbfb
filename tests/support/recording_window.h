#pragma once
// A stand-in for the main window that records what the engine shows and
// answers questions from a script.

#include <array>
#include <deque>
#include <functional>
#include <map>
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
  RecordingWindow();

  // Answers for the next questions, in order. A question without a scripted
  // answer fails the test. OK-only boxes need no answer.
  void Answer(trelvo::Answer answer) { answers_.push_back(answer); }
  void SetOption(Option option, int value) { options_[static_cast<int>(option)] = value; }

  const std::vector<ShownMessage>& Messages() const { return messages_; }
  // Every caption and visibility change, as "Percent2=text" or "Percent1:hidden".
  const std::vector<std::string>& Log() const { return log_; }
  bool Visible(StatusLabel label) const;
  int ProcessEventsCalls() const { return processEventsCalls_; }
  bool Unloaded() const { return unloaded_; }
  bool Busy() const { return busy_; }

  // Runs inside every ProcessEvents call, as a user's action would.
  std::function<void()> onProcessEvents;
  // What closing the window does: from then on ProcessEvents throws
  // OperationStopped (also the call that is running, as the real window's).
  void RequestStop() { stopRequested_ = true; }
  // Runs when a question is shown, before its answer is taken: what the
  // user does while the box is open (changing the disk, say).
  std::function<void(const ShownMessage&)> onQuestion;

  trelvo::Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& title = {}) override;
  void SetCaption(StatusLabel label, const std::string& text) override;
  std::string Caption(StatusLabel label) const override;
  void SetVisible(StatusLabel label, bool visible) override;
  int OptionValue(Option option) const override { return options_[static_cast<int>(option)]; }
  void SetOptionValue(Option option, int value) override;
  void SetBusyPointer(bool busy) override { busy_ = busy; }
  void ProcessEvents() override;
  void UnloadMainWindow() override;

 private:
  std::deque<trelvo::Answer> answers_;
  std::array<int, kOptionCount> options_{};
  std::vector<ShownMessage> messages_;
  std::vector<std::string> log_;
  std::map<StatusLabel, std::string> captions_;
  std::map<StatusLabel, bool> visible_;
  int processEventsCalls_ = 0;
  bool unloaded_ = false;
  bool busy_ = false;
  bool stopRequested_ = false;
};

const char* LabelName(StatusLabel label);

}  // namespace trelvo::testing
