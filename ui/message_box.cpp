#include "ui/message_box.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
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

// The width a title bar needs to show `title` whole: the title in bold, as
// window managers draw it, beside the window's icon and three buttons, with
// room to spare (Qt allows too little for some, which then elide it).
int TitleBarWidth(const QString& title, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

// Long texts wrap rather than fill the screen.
int WidthLimit(const QRect& screen) { return screen.width() * 3 / 4; }

// Qt's message box sized and placed for any window manager: wide enough
// for the whole title, never wider than the screen (a long path wraps
// anywhere; the text stays selectable whole), centred on its owner, or on
// the screen when the owner is not shown yet (at start-up).
class FittedBox : public QMessageBox {
 public:
  FittedBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
      : QMessageBox(icon, title, text, QMessageBox::NoButton, parent) {
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box for its text
    natural_ = width();
    Fit();
    Centre();
  }

  bool event(QEvent* event) override {
    // Qt sizes the box for its text again on a layout request, undoing the
    // fit; the layout itself still needs the request.
    if (event->type() != QEvent::LayoutRequest || natural_ == 0) return QMessageBox::event(event);
    const bool handled = QDialog::event(event);
    Fit();
    return handled;
  }

 private:
  QScreen* Screen() const {
    const QWidget* owner = Owner();
    QScreen* shown = owner != nullptr ? owner->screen() : screen();
    return shown != nullptr ? shown : QGuiApplication::primaryScreen();
  }

  const QWidget* Owner() const {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    return owner != nullptr && owner->isVisible() ? owner : nullptr;
  }

  QLabel* TextLabel() const {
    for (QLabel* label : findChildren<QLabel*>()) {
      if (label->text() == text()) return label;
    }
    return nullptr;
  }

  void Fit() {
    const int most = WidthLimit(Screen()->availableGeometry());
    const int fitted = std::min(std::max(natural_, TitleBarWidth(windowTitle(), font())), most);
    QLabel* label = TextLabel();
    if (fitted < natural_ && label != nullptr && wrapped_ == nullptr) {
      wrapped_ = label;
      // The longest unbroken word no longer sets the label's width.
      label->setMinimumWidth(1);
      label->installEventFilter(this);
    }
    if (wrapped_ != nullptr) WrapAnywhere(wrapped_);
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(fitted)
                                                     : layout()->totalMinimumSize().height();
    setFixedSize(fitted, height);
  }

  // QLabel sets its own wrap mode again whenever it lays its text out anew
  // (which a few events make it do), so it is set back before the text is
  // drawn or selected.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == wrapped_ && (type == QEvent::Paint || type == QEvent::MouseButtonPress ||
                                type == QEvent::MouseButtonDblClick)) {
      WrapAnywhere(wrapped_);
    }
    return QMessageBox::eventFilter(watched, event);
  }

  // Lines break between words, and inside a word (a path) too long for one.
  static void WrapAnywhere(QLabel* label) {
    auto* document = label->findChild<QTextDocument*>();
    if (document == nullptr) return;
    label->heightForWidth(label->width());  // lays the text out now if it is due
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
  }

  void Centre() {
    const QRect screen = Screen()->availableGeometry();
    const QWidget* owner = Owner();
    // The box's frame is not known before it is shown; the owner's is the
    // best guess.
    const QMargins frame = owner != nullptr ? FrameOf(owner) : QMargins();
    const QSize outer = size().grownBy(frame);
    const QPoint centre = owner != nullptr ? owner->frameGeometry().center() : screen.center();
    QRect placed(centre - QPoint(outer.width() / 2, outer.height() / 2), outer);
    // As near the centre as the screen's edges allow.
    const QPoint last = screen.bottomRight() + QPoint(1, 1) - QPoint(outer.width(), outer.height());
    placed.moveLeft(std::max(screen.left(), std::min(placed.left(), last.x())));
    placed.moveTop(std::max(screen.top(), std::min(placed.top(), last.y())));
    // Placed by its contents, which every platform places as asked: a
    // position for the frame is taken as one for the contents where the
    // frame is not known yet.
    setGeometry(QRect(placed.topLeft() + QPoint(frame.left(), frame.top()), size()));
  }

  static QMargins FrameOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
  }

  int natural_ = 0;
  QLabel* wrapped_ = nullptr;  // the text, when it must wrap inside words
};

Answer Show(QWidget* parent, const MessageRequest& request) {
  FittedBox box(QtIcon(request.icon), request.title, DisplayText(request.text), parent);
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
