#include "ui/form1_operations.h"

#include <QApplication>
#include <QLabel>
#include <stdexcept>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace trelvo::ui {

Answer Form1::Operations::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                     const std::string& title) {
  QWidget* owner = form_.messageOwner_ ? form_.messageOwner_.data() : &form_;
  return ShowMessage(owner, FromNative(text), buttons, icon, FromNative(title));
}

void Form1::Operations::ShowSizePrompt() { form_.sizePrompt_->show(); }

void Form1::Operations::ShowSplitStatus(const std::string& text) {
  form_.sizePrompt_->hide();
  form_.progressLabel_->setText(FromNative(text));
  form_.progressLabel_->show();
}

void Form1::Operations::HideSplitStatus() { form_.progressLabel_->hide(); }

void Form1::Operations::ShowPieceCount(std::int64_t pieces) {
  form_.pieceCounter_->setText(QString::number(pieces));
}

void Form1::Operations::ShowSplitDestination() { form_.destinationLabel_->show(); }

void Form1::Operations::ShowJoinStatus(const std::string& text) {
  form_.joinStatusLabel_->setText(FromNative(text));
}

int Form1::Operations::OptionValue(Option option) const {
  return form_.optionBoxes_[static_cast<std::size_t>(option)]->Value();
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
