/*
 * Implements the engine's WindowOps calls on a Form1 reference, so engine code reaches the form's
 * controls only through these overrides. Besides the reference, it keeps a nesting count for the
 * busy pointer and a timer that limits how often events are processed.
 */
#pragma once
// The window operations of the engine, carried out on Form1's controls.

#include <QElapsedTimer>

#include "core/window_ops.h"
#include "ui/form1.h"

namespace trelvo::ui {

class Form1::Operations : public WindowOps {
 public:
  explicit Operations(Form1& form) : form_(form) {}

  Answer MessageBox(const std::string& text, Buttons buttons, Icon icon,
                    const std::string& title = {}) override;
  void ShowSizePrompt() override;
  void ShowSplitStatus(const std::string& text) override;
  void HideSplitStatus() override;
  void ShowPieceCount(std::int64_t pieces) override;
  void ShowSplitDestination() override;
  void ShowJoinStatus(const std::string& text) override;
  int OptionValue(Option option) const override;
  void SetBusyPointer(bool busy) override;
  void ProcessEvents() override;
  void UnloadMainWindow() override;

 private:
  Form1& form_;
  // Count of unmatched SetBusyPointer(true) calls. The wait cursor is pushed only when this goes
  // from 0 to 1 and restored only when it goes from 1 to 0.
  int busyDepth_ = 0;
  // Invalid until the first ProcessEvents. It is restarted each time events actually run, so they
  // run at most about every 20 ms.
  QElapsedTimer sinceEvents_;
};

}  // namespace trelvo::ui
