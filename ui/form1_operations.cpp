#include "ui/form1_operations.h"

#include <QApplication>
#include <QLabel>
#include <stdexcept>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace trelvo::ui {
namespace {

}  // namespace

Answer Form1::Operations::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                     const std::string& title) {
  QWidget* owner = form_.messageOwner_ ? form_.messageOwner_.data() : &form_;
  return ShowMessage(owner, FromNative(text), buttons, icon, FromNative(title));
}

QLabel* Form1::Operations::Label(StatusLabel label) const {
  switch (label) {
    case StatusLabel::Percent1: return form_.sizePrompt_;
    case StatusLabel::Percent2: return form_.progressLabel_;
    case StatusLabel::Percent3: return form_.pieceCounter_;
    case StatusLabel::Label4: return form_.sourceLabel_;
    case StatusLabel::Label5: return form_.destinationLabel_;
    case StatusLabel::Label6: return form_.joinStatusLabel_;
  }
  return form_.joinStatusLabel_;
}

void Form1::Operations::SetCaption(StatusLabel label, const std::string& text) {
  Label(label)->setText(FromNative(text));
}

std::string Form1::Operations::Caption(StatusLabel label) const {
  return ToNative(Label(label)->text());
}

void Form1::Operations::SetVisible(StatusLabel label, bool visible) {
  Label(label)->setVisible(visible);
}

int Form1::Operations::OptionValue(Option option) const {
  return form_.optionBoxes_[static_cast<std::size_t>(option)]->Value();
}

void Form1::Operations::SetOptionValue(Option option, int value) {
  form_.optionBoxes_[static_cast<std::size_t>(option)]->SetValue(value);
}

void Form1::Operations::SetBusyPointer(bool busy) {
  // Nested users (an operation around a series load) share one hourglass.
  if (busy) {
    if (busyDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void Form1::Operations::ProcessEvents() {
  // Work calls this after every piece, which may take microseconds: the
  // window repaints and takes input at a pace a person sees as live,
  // without the work spending its time there.
  if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= 20) {
    QCoreApplication::processEvents();
    sinceEvents_.start();
  }
  if (form_.stopRequested_) throw OperationStopped();
}

void Form1::Operations::UnloadMainWindow() { form_.Form_Unload(); }

}  // namespace trelvo::ui
