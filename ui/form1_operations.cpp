#include "ui/form1_operations.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <stdexcept>

#include "ui/message_box.h"
#include "ui/strings.h"

namespace trelvo::ui {
namespace {

void CheckIndex(const QListWidget* list, int index) {
  if (index < 0 || index >= list->count()) throw std::out_of_range("list index");
}

}  // namespace

Answer Form1::Operations::MessageBox(const std::string& text, Buttons buttons, Icon icon,
                                     const std::string& title) {
  QWidget* owner = form_.messageOwner_ ? form_.messageOwner_.data() : &form_;
  return ShowMessage(owner, FromNative(text), buttons, icon, FromNative(title));
}

QLabel* Form1::Operations::Label(StatusLabel label) const {
  switch (label) {
    case StatusLabel::Percent1: return form_.labelPercent[1];
    case StatusLabel::Percent2: return form_.labelPercent[2];
    case StatusLabel::Percent3: return form_.labelPercent[3];
    case StatusLabel::Label4: return form_.label4;
    case StatusLabel::Label5: return form_.label5;
    case StatusLabel::Label6: return form_.label6;
  }
  return form_.label6;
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
  return form_.check[static_cast<std::size_t>(option) + 1]->Value();
}

void Form1::Operations::SetOptionValue(Option option, int value) {
  form_.check[static_cast<std::size_t>(option) + 1]->SetValue(value);
}

void Form1::Operations::ListAppend(const std::string& text) { form_.list1->addItem(FromNative(text)); }

std::string Form1::Operations::ListText(int index) const {
  CheckIndex(form_.list1, index);
  return ToNative(form_.list1->item(index)->text());
}

void Form1::Operations::ListReplace(int index, const std::string& text) {
  CheckIndex(form_.list1, index);
  form_.list1->item(index)->setText(FromNative(text));
}

void Form1::Operations::ListRemove(int index) {
  CheckIndex(form_.list1, index);
  delete form_.list1->takeItem(index);
}

void Form1::Operations::ListClear() { form_.list1->clear(); }

void Form1::Operations::ListSelect(int index) {
  if (index < 0) {
    form_.list1->clearSelection();
    form_.list1->setCurrentRow(-1);
    return;
  }
  CheckIndex(form_.list1, index);
  form_.list1->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

int Form1::Operations::ListSelectedIndex() const {
  const auto selected = form_.list1->selectedItems();
  return selected.isEmpty() ? -1 : form_.list1->row(selected.front());
}

int Form1::Operations::ListCount() const { return form_.list1->count(); }

void Form1::Operations::SetBusyPointer(bool busy) {
  // Nested users (an operation around a series load) share one hourglass.
  if (busy) {
    if (busyDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0 && --busyDepth_ == 0) {
    QApplication::restoreOverrideCursor();
  }
}

void Form1::Operations::ProcessEvents() {
  QCoreApplication::processEvents();
  if (form_.stopRequested_) throw OperationStopped();
}

void Form1::Operations::UnloadMainWindow() { form_.Form_Unload(); }

}  // namespace trelvo::ui
