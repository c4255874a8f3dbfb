#include "ui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <utility>

namespace trelvo::ui {
namespace {

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Message texts break lines with CR or CR LF; Qt wants LF.
QString DisplayText(QString text) {
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

Answer Show(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(QtIcon(request.icon), request.title, DisplayText(request.text),
                  QMessageBox::NoButton, parent);
  switch (request.buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
    case Buttons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
      {QMessageBox::Ok, "确定"},      {QMessageBox::Cancel, "取消"},
      {QMessageBox::Yes, "是(&Y)"},   {QMessageBox::No, "否(&N)"},
      {QMessageBox::Retry, "重试(&R)"},
  };
  for (const auto& [button, caption] : captions) {
    if (QAbstractButton* shown = box.button(button)) shown->setText(caption);
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    default: break;
  }
  if (request.buttons == Buttons::Ok) return Answer::Ok;
  return request.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

}  // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

Answer ShowMessage(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                   const QString& title) {
  const MessageRequest request{text, buttons, icon,
                               title.isEmpty() ? QString(kApplicationTitle) : title, parent};
  if (Handler()) return Handler()(request);
  return Show(parent, request);
}

}  // namespace trelvo::ui
