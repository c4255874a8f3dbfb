#pragma once
// What the engine may ask of the main window. The window, the command-line
// program and the tests each implement it; the engine knows nothing else of
// them.

#include <exception>
#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace trelvo {

// What ProcessEvents throws once the user has asked the program to end (the
// window's close box, Ctrl-C in a terminal) while an operation runs. The
// engine lets it pass: on the way out the operation's own cleanup removes
// what it had written, as for a failure, but no failure is reported. The
// window or command that started the operation catches it and ends.
class OperationStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "operation stopped"; }
};

enum class Buttons { Ok, OkCancel, YesNo, RetryCancel };
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// The six option check boxes, Check1 … Check6, in the options file's order.
enum class Option { ShowCount, MakeBatch, DeleteAfterJoin, DeleteAfterSplit, Verify, ExitWhenDone };
inline constexpr int kOptionCount = 6;

// Check box values; an option counts as set only when its value is Checked.
inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;
inline constexpr int kGreyed = 2;

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // An empty title means the application's title.
  virtual Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& title = {}) = 0;

  // Tells the user why an operation ended: every operation reports its
  // failure here and only here. `message` and `icon` are the window's words
  // for it; another front end may say it in its own from `failure`.
  virtual void ShowFailure(const Failure& /*failure*/, const std::string& message, Icon icon) {
    MessageBox(message, Buttons::Ok, icon);
  }

  // The split panel asks for a piece size until a split starts; then, in
  // the prompt's place, it says what the split is at and how many pieces
  // are written. A split that ends early brings the prompt back, with or
  // without the status.
  virtual void ShowSizePrompt() = 0;
  virtual void ShowSplitStatus(const std::string& text) = 0;
  virtual void HideSplitStatus() = 0;
  virtual void ShowPieceCount(std::int64_t pieces) = 0;
  // The split's destination folder, hidden while a split onto removable
  // disks (which have no folder to choose) runs.
  virtual void ShowSplitDestination() = 0;
  // What the join panel says: the list's count, or what the join is at.
  virtual void ShowJoinStatus(const std::string& text) = 0;

  virtual int OptionValue(Option option) const = 0;

  virtual void SetBusyPointer(bool busy) = 0;
  // Lets the user act during long work; throws OperationStopped when the
  // user has asked to end. Called between steps and every kCopyChunk bytes.
  virtual void ProcessEvents() = 0;
  virtual void UnloadMainWindow() = 0;
  // How far a split or join has copied, in bytes of `total`, told before
  // each ProcessEvents of a copy; never goes back within one operation. The
  // window shows pieces instead, a terminal shows bytes and speed.
  virtual void ShowBytesDone(std::int64_t /*done*/, std::int64_t /*total*/) {}

  // How the user turns verification off, for messages that suggest it.
  virtual std::string HowToSkipVerification() const { return "请在“选项”中取消“校验”"; }

  bool OptionSet(Option option) const { return OptionValue(option) == kChecked; }
};

// Ends an operation on a rule of this program's; `text` is all there is to
// say, in the window and on the command line alike.
inline void ShowRefusal(WindowOps& window, const std::string& text, Icon icon) {
  window.ShowFailure(Failure(FailureKind::Refused, {}, text), text, icon);
}

}  // namespace trelvo
