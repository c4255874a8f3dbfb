#pragma once
// Every message box of the program goes through here, so that tests can
// answer them instead of a user.

#include <QString>
#include <functional>

#include "core/window_ops.h"

class QWidget;

namespace trelvo::ui {

inline constexpr const char* kApplicationTitle = "Trelvo";

struct MessageRequest {
  QString text;
  Buttons buttons;
  Icon icon;
  QString title;  // never empty: the application's title when none is given
  QWidget* owner;  // the window the box belongs to and stays in front of
};

using MessageHandler = std::function<Answer(const MessageRequest&)>;

// Replaces the real message boxes; an empty handler brings them back.
void SetMessageHandler(MessageHandler handler);

// Shows a modal message box in front of `parent` and centred on it (on the
// screen while `parent` is not shown), or hands it to the handler, and
// returns the button pressed; `parent` gets the focus back.
// Closing the box counts as its cancel or no button.
Answer ShowMessage(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                   const QString& title = {});

}  // namespace trelvo::ui
