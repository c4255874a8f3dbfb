#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "tests/ui/ui_fixture.h"
#include "ui/form1.h"
#include "ui/message_box.h"

using trelvo::Buttons;
using trelvo::Icon;
using trelvo::testing::UiFixture;
using trelvo::testing::WriteBytes;

namespace {

// What a real message box looked like once it was on the screen.
struct Seen {
  bool shown = false;
  QRect frame;
  QRect screen;
  QString title;
  QFont font;
  QString text;         // of the label that shows the message
  QRect label;          // in the box
  int labelNeeds = 0;   // the label's height for its width
  bool selectable = false;
};

// Looks at the next message box once it is shown, then presses Enter in it,
// as a user would.
void LookAtTheNextBox(Seen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen.shown = true;
    seen.frame = box->frameGeometry();
    seen.screen = box->screen()->availableGeometry();
    seen.title = box->windowTitle();
    seen.font = box->font();
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text() != box->text()) continue;
      seen.text = label->text();
      seen.label = label->geometry();
      seen.labelNeeds = label->heightForWidth(label->width());
      seen.selectable = label->textInteractionFlags() & Qt::TextSelectableByMouse;
    }
    QTest::keyClick(box, Qt::Key_Return);
  });
}

// The least a title bar needs for the whole title: the title in bold beside
// a window icon and three buttons, each a line high.
int TitleBarNeeds(const QString& title, QFont font) {
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(title) + 4 * metrics.height();
}

QString LongName() { return QString("n").repeated(248) + ".bin"; }

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesFitTheirTitleAndTheScreen_data();
  void boxesFitTheirTitleAndTheScreen();
  void theStartUpMessageIsCentredOnTheScreen();
};

void MessageBoxTest::boxesFitTheirTitleAndTheScreen_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("title");
  QTest::addColumn<Icon>("icon");
  QTest::newRow("narrow text") << "路径不正确。" << "" << Icon::None;
  QTest::newRow("narrow text, long title")
      << "路径不正确。" << "请选择正确的路径，然后再开始分割或合并" << Icon::Exclamation;
  QTest::newRow("252-character file name")
      << "无法读入文件：/tmp/" + LongName() + "\r\n原因：没有那个文件或目录" << "" << Icon::Exclamation;
  QTest::newRow("long name in Chinese")
      << "文件 /tmp/" + QString("很长的名字").repeated(50) + " 已经存在，要覆盖它吗？" << ""
      << Icon::Question;
}

void MessageBoxTest::boxesFitTheirTitleAndTheScreen() {
  QFETCH(QString, text);
  QFETCH(QString, title);
  QFETCH(Icon, icon);
  trelvo::ui::SetMessageHandler({});
  // An owner away from the middle of the screen, so that centring on it and
  // on the screen differ.
  QWidget owner;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  owner.setGeometry(screen.left() + 40, screen.top() + 30, screen.width() / 2, screen.height() / 2);
  owner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner));

  Seen seen;
  LookAtTheNextBox(seen);
  trelvo::ui::ShowMessage(&owner, text, Buttons::Ok, icon, title);
  QVERIFY(seen.shown);
  QCOMPARE(seen.title, title.isEmpty() ? QString(trelvo::ui::kApplicationTitle) : title);
  QVERIFY2(seen.frame.width() >= TitleBarNeeds(seen.title, seen.font),
           qPrintable(QString("%1 px for the title").arg(seen.frame.width())));
  QVERIFY2(seen.screen.contains(seen.frame),
           qPrintable(QString("%1 px wide on a screen of %2")
                          .arg(seen.frame.width()).arg(seen.screen.width())));
  // Centred on the owner, as far as the screen's edges allow.
  QRect centred(QPoint(), seen.frame.size());
  centred.moveCenter(owner.frameGeometry().center());
  const QPoint last = seen.screen.bottomRight() - centred.bottomRight() + centred.topLeft();
  const QPoint expected(std::clamp(centred.left(), seen.screen.left(), last.x()),
                        std::clamp(centred.top(), seen.screen.top(), last.y()));
  QVERIFY2((seen.frame.topLeft() - expected).manhattanLength() <= 2,
           qPrintable(QString("at %1,%2 instead of %3,%4")
                          .arg(seen.frame.left()).arg(seen.frame.top())
                          .arg(expected.x()).arg(expected.y())));
  // The whole text, shown whole inside the box and selectable.
  QCOMPARE(seen.text, QString(text).replace("\r\n", "\n"));
  QVERIFY(seen.selectable);
  QVERIFY2(QRect(QPoint(0, 0), seen.frame.size()).contains(seen.label),
           qPrintable(QString("the text is %1 px wide in a box of %2")
                          .arg(seen.label.width()).arg(seen.frame.width())));
  QVERIFY2(seen.labelNeeds <= seen.label.height(),
           qPrintable(QString("the text needs %1 px, has %2")
                          .arg(seen.labelNeeds).arg(seen.label.height())));
}

void MessageBoxTest::theStartUpMessageIsCentredOnTheScreen() {
  UiFixture fx;
  trelvo::ui::SetMessageHandler({});
  // A value the option boxes refuse: the options file is damaged.
  WriteBytes(fx.AppDir() / "Trelvo.Opx", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Seen seen;
  LookAtTheNextBox(seen);
  auto& form = fx.Load();
  QVERIFY(seen.shown);
  QCOMPARE(seen.text, QString(trelvo::ui::form1_text::kDamagedOptions));
  QVERIFY(!form.isVisible());
  QVERIFY2((seen.frame.center() - seen.screen.center()).manhattanLength() <= 2,
           qPrintable(QString("centred at %1,%2 on a screen centred at %3,%4")
                          .arg(seen.frame.center().x()).arg(seen.frame.center().y())
                          .arg(seen.screen.center().x()).arg(seen.screen.center().y())));
  QVERIFY(seen.frame.width() >= TitleBarNeeds(seen.title, seen.font));
}

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
