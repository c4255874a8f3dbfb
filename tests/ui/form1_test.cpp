#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "core/join_destination.h"
#include "core/join_list.h"
#include "core/options_file.h"
#include "platform/failure.h"
#include "core/piece_names.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"

using trelvo::Answer;
using trelvo::Buttons;
using trelvo::Icon;
using trelvo::Mode;
using trelvo::testing::ReadBytes;
using trelvo::testing::UiFixture;
using trelvo::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;
namespace text = trelvo::ui::form1_text;

Q_DECLARE_METATYPE(Bytes)

namespace {

const QColor kAfterLoad(223, 223, 223);
const QColor kStart(192, 192, 255);
const QColor kHover(255, 192, 192);

int CheckValue(trelvo::ui::Form1& form, int i) { return form.check[static_cast<std::size_t>(i)]->Value(); }

Bytes OptionBytes(std::initializer_list<int> fields) {
  Bytes bytes;
  for (int field : fields) {
    bytes.push_back(static_cast<std::uint8_t>(field & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((field >> 8) & 0xFF));
  }
  return bytes;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void startsOnTheSplitPanelWithTheDesignedOptions();
  void optionsFileValuesAreLoadedAndSavedBack_data();
  void optionsFileValuesAreLoadedAndSavedBack();
  void aDamagedOptionsFileIsRepairedWithoutShowingTheWindow();
  void aSeriesBesideTheProgramOpensTheJoinPanel();
  void optionCheckBoxesRefuseValuesOutsideZeroToTwo();
  void aClickedOptionIsSavedAtExit();
  void anInstalledProgramKeepsItsOptionsInTheUsersFolder();
  void tabsKeepOrSetTheMode();
  void theOtherKindOfTabResetsThePanelsAfterFinishedWork();
  void theHoverColourCountsTheEdgesAsInside();
  void typedSizesReachTheSplitter_data();
  void typedSizesReachTheSplitter();
  void enterInTheSizeBoxStartsTheSplit();
  void theLastSizeEntrySpreadsOverRemovableDisks();
  void dropsTakeTheLastFileAndItsFolder();
  void aDropWithoutLocalFilesChangesNothing();
  void theSaveButtonWantsASourceFirst();
  void joinPanelButtonsWorkOnTheList();
  void clickingTheSelectedEntryInAFreeJoinEnablesTheMoveButtons();
  void aSplitAndAJoinRunFromTheWindow();
  void aSecondOperationIsRefusedWhileOneRuns();
  void aCloseDuringASplitStopsItAndEndsTheProgram();
  void textsFitTheirDesignedBoxes();
};

void Form1Test::startsOnTheSplitPanelWithTheDesignedOptions() {
  UiFixture fx;
  auto& form = fx.Load();
  QVERIFY(fx.Messages().empty());
  QCOMPARE(form.windowTitle(), QString("Ombrisk（Trelvo）V1.01  For 98/Me/2000/XP (标准版!)"));
  QCOMPARE(form.label2->text(), QString("Version：  1.01"));
  QCOMPARE(form.AppFolder(), fx.AppDir().Path());
  QVERIFY(form.isVisible());
  QVERIFY(form.picture[1]->isVisible());
  QVERIFY(!form.picture[2]->isVisible());
  QVERIFY(!form.tabButton[1]->isVisible());
  QVERIFY(form.tabButton[2]->isVisible());
  QCOMPARE(fx.State().mode, Mode::Split);
  QVERIFY(!form.labelPercent[2]->isVisible());
  QVERIFY(!form.command6->isEnabled());
  QVERIFY(!form.command7->isEnabled());
  for (int i = 1; i <= 6; ++i) QCOMPARE(CheckValue(form, i), (i == 1 || i == 5) ? 1 : 0);
  for (auto* button : {form.tabButton[1], form.tabButton[2], form.tabButton[3], form.tabButton[4],
                       form.command1, form.command2, form.command4, form.command5, form.command6,
                       form.command7, form.command9}) {
    QCOMPARE(button->BackColor(), kAfterLoad);
  }
  QCOMPARE(form.command3->BackColor(), kStart);
  QCOMPARE(form.command8->BackColor(), kStart);
  QCOMPARE(form.findChild<QWidget*>("TextTemp"), form.textTemp);
  QVERIFY(form.textTemp->geometry().top() >= form.height());  // never seen

  form.close();
  QCOMPARE(fx.EndProgramCalls(), 1);
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

void Form1Test::optionsFileValuesAreLoadedAndSavedBack_data() {
  QTest::addColumn<Bytes>("file");
  QTest::addColumn<Bytes>("saved");
  QTest::newRow("greyed") << OptionBytes({1, 2, 0, 0, 1, 0}) << OptionBytes({1, 2, 0, 0, 1, 0});
  QTest::newRow("all set") << OptionBytes({1, 1, 1, 1, 1, 1}) << OptionBytes({1, 1, 1, 1, 1, 1});
  Bytes longer = OptionBytes({0, 0, 1, 0, 0, 1});
  longer.push_back(0xEE);
  QTest::newRow("longer file keeps its tail") << longer << longer;
}

void Form1Test::optionsFileValuesAreLoadedAndSavedBack() {
  QFETCH(Bytes, file);
  QFETCH(Bytes, saved);
  UiFixture fx;
  WriteBytes(fx.AppDir() / "Trelvo.Opx", file);
  auto& form = fx.Load();
  QVERIFY(fx.Messages().empty());
  const auto record = trelvo::OptionsRecord::FromBytes(file.data(), file.size());
  for (int i = 1; i <= 6; ++i) QCOMPARE(CheckValue(form, i), static_cast<int>(record.fields[i - 1]));
  if (record.fields[1] == 2) QCOMPARE(form.check[2]->checkState(), Qt::PartiallyChecked);
  form.Form_Unload();
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), saved);
}

void Form1Test::aDamagedOptionsFileIsRepairedWithoutShowingTheWindow() {
  UiFixture fx;
  WriteBytes(fx.AppDir() / "Trelvo.Opx", OptionBytes({0, 1, 5, 1, 0, 1}));
  auto& form = fx.Load();
  QCOMPARE(fx.Messages().size(), std::size_t{1});
  QCOMPARE(fx.Messages()[0].text, QString(text::kDamagedOptions));
  QCOMPARE(fx.Messages()[0].icon, Icon::Exclamation);
  QCOMPARE(fx.Messages()[0].buttons, Buttons::Ok);
  QCOMPARE(fx.Messages()[0].title, QString("Trelvo"));
  QVERIFY(form.IsUnloaded());
  QVERIFY(!form.isVisible());
  QCOMPARE(fx.EndProgramCalls(), 1);
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 1, 0, 0, 1, 0}));
}

void Form1Test::aSeriesBesideTheProgramOpensTheJoinPanel() {
  UiFixture fx;
  for (const char* name : {"data.001", "data.002", "data.004"}) WriteBytes(fx.AppDir() / name, {1});
  auto& form = fx.Load();
  QVERIFY(form.picture[2]->isVisible());
  QVERIFY(!form.picture[1]->isVisible());
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QVERIFY(fx.State().seriesLoaded);
  QCOMPARE(form.list1->count(), 2);
  QCOMPARE(form.list1->item(1)->text(), QString("data.002"));
  QCOMPARE(form.label6->text(), QString("列表内共有2个文件："));
  QCOMPARE(fx.State().joinList.paths.ToVector(), (std::vector<std::string>{fx.AppDir() / "data.001",
                                                                fx.AppDir() / "data.002"}));
  QCOMPARE(form.command4->BackColor(), kAfterLoad);
  QVERIFY(!form.OperationRunning());
}

void Form1Test::optionCheckBoxesRefuseValuesOutsideZeroToTwo() {
  UiFixture fx;
  auto& form = fx.Make();
  for (int value : {-1, 3, 256}) {
    try {
      form.check[1]->SetValue(value);
      QFAIL("value accepted");
    } catch (const trelvo::Failure& failure) {
      QCOMPARE(failure.Number(), 380);
    }
  }
  QCOMPARE(CheckValue(form, 1), 1);
}

void Form1Test::aClickedOptionIsSavedAtExit() {
  UiFixture fx;
  WriteBytes(fx.AppDir() / "Trelvo.Opx", OptionBytes({1, 0, 0, 0, 1, 2}));
  auto& form = fx.Load();
  form.Command_Click(3);
  QTest::mouseClick(form.check[4], Qt::LeftButton);  // cleared → set
  QTest::mouseClick(form.check[1], Qt::LeftButton);  // set → cleared
  QTest::mouseClick(form.check[6], Qt::LeftButton);  // greyed → set
  QCOMPARE(CheckValue(form, 4), 1);
  form.close();
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 0, 0, 1, 1, 1}));
}

// Installed where its user may not write (/usr/bin), the program keeps its
// options in the user's own folder, without a word at every close.
void Form1Test::anInstalledProgramKeepsItsOptionsInTheUsersFolder() {
  UiFixture fx;
  trelvo::testing::ImmutableFile locked(fx.AppDir().Path());
  if (!locked.Made()) QSKIP("this file system cannot make a folder refuse new files");
  auto& form = fx.Load();
  form.Command_Click(3);
  trelvo::testing::RealClick(form.check[4]);
  form.close();
  QVERIFY2(fx.Messages().empty(), qPrintable(fx.MessageTexts().join(" | ")));
  QCOMPARE(ReadBytes(fx.UserDir() / "Trelvo.Opx"), OptionBytes({1, 0, 0, 1, 1, 0}));
  QVERIFY(!trelvo::testing::Exists(fx.AppDir() / "Trelvo.Opx"));

  auto& again = fx.Load();
  QCOMPARE(CheckValue(again, 4), 1);
  again.close();
  QVERIFY(fx.Messages().empty());
}

void Form1Test::tabsKeepOrSetTheMode() {
  UiFixture fx;
  auto& form = fx.Load();
  form.Command5_Click();
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  form.Command_Click(3);
  QVERIFY(form.picture[3]->isVisible());
  QVERIFY(!form.tabButton[3]->isVisible());
  form.Command_Click(4);
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  QCOMPARE(form.label8->text().split('\n').size(), 8);
  QCOMPARE(form.label8->text().split('\n').first(), QString("绿色环保的免费软件，随意使用不受限制。"));
  QCOMPARE(text::HelpText().count('\r'), 7);
  form.Command_Click(2);
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  form.Command_Click(7);  // no such tab
  QVERIFY(form.picture[2]->isVisible());
  for (int n : {0, 5}) {
    form.SetMode(n);
    QCOMPARE(fx.State().mode, Mode::None);
  }
}

void Form1Test::theOtherKindOfTabResetsThePanelsAfterFinishedWork() {
  UiFixture fx;
  auto& form = fx.Load();
  form.Window().ListAppend("kept");
  fx.State().joinList.paths.push_back("/kept");
  form.label6->setText("列表内共有1个文件：");
  form.DropFiles({"/x/a.bin"});
  trelvo::testing::RealClick(form.combo1);
  trelvo::testing::Type("64");

  form.Command_Click(2);  // no split finished: nothing is reset
  QCOMPARE(form.label4->text(), QString("/x/a.bin"));
  QCOMPARE(form.label6->text(), QString("列表内共有1个文件："));

  form.Command_Click(1);
  fx.State().splitDone = true;
  fx.State().seriesLoaded = true;
  form.labelPercent[1]->hide();
  form.label5->hide();
  form.Command_Click(2);
  QCOMPARE(form.label4->text(), QString(text::kSourcePrompt));
  QCOMPARE(form.label5->text(), QString(text::kDestinationPrompt));
  QCOMPARE(form.label6->text(), QString(text::kJoinPrompt));
  QCOMPARE(form.combo1->currentText(), QString());
  QVERIFY(form.labelPercent[1]->isVisibleTo(form.picture[1]));
  QVERIFY(form.label5->isVisibleTo(form.picture[1]));
  QVERIFY(!fx.State().splitDone && !fx.State().joinDone && !fx.State().seriesLoaded);
  QCOMPARE(form.list1->count(), 1);

  fx.State().joinDone = true;
  form.DropFiles({"/x/b.bin"});
  form.Command_Click(1);
  QCOMPARE(form.label4->text(), QString(text::kSourcePrompt));
  QVERIFY(!fx.State().joinDone);
}

void Form1Test::theHoverColourCountsTheEdgesAsInside() {
  UiFixture fx;
  auto& form = fx.Load();
  const trelvo::ui::Twips tw(form.logicalDpiX());
  const double width = tw.ToTwips(form.command3->width());
  const double height = tw.ToTwips(form.command3->height());
  const struct {
    double x, y;
    bool inside;
  } cases[] = {{0, 0, true},          {width, height, true}, {width + 1, 0, false},
               {0, height + 1, false}, {-1, 10, false},       {10, -0.5, false}};
  for (const auto& c : cases) {
    form.Command3_MouseMove(c.x, c.y);
    QCOMPARE(form.command3->BackColor(), c.inside ? kHover : kStart);
    form.Command8_MouseMove(c.x, c.y);
    QCOMPARE(form.command8->BackColor(), c.inside ? kHover : kStart);
  }
  form.Command3_MouseMove(1, 1);
  form.Command3_Click();  // pressing gives the designed colour back
  QCOMPARE(form.command3->BackColor(), kStart);
}

void Form1Test::typedSizesReachTheSplitter_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<qint64>("firstPiece");  // 0: no piece written
  QTest::addColumn<QString>("message");
  QTest::newRow("64") << "64" << qint64{65536} << "";
  // Each starts a list entry; none may be completed into it.
  QTest::newRow("1") << "1" << qint64{1024} << "";
  QTest::newRow("2") << "2" << qint64{2048} << "";
  QTest::newRow("7") << "7" << qint64{7168} << "";
  QTest::newRow("blanks") << " 64 " << qint64{65536} << "";
  QTest::newRow("1.5") << "1.5" << qint64{1536} << "";
  QTest::newRow("1.44M") << "1.44M" << qint64{1475} << "";
  QTest::newRow("abc") << "abc" << qint64{0} << "请输入正确的分割值!";
  QTest::newRow("half to even") << "0.00048828125" << qint64{0} << "请输入正确的分割值!";
  QTest::newRow("2097151") << "2097151" << qint64{200000}
                           << "输入之切割值大于文件的长度，现在\r将按文件的原始大小进行切割。";
  QTest::newRow("2097152") << "2097152" << qint64{0} << "输入的分割值太大了。";
}

void Form1Test::typedSizesReachTheSplitter() {
  QFETCH(QString, typed);
  QFETCH(qint64, firstPiece);
  QFETCH(QString, message);
  UiFixture fx;
  auto& form = fx.Load();
  form.check[1]->SetValue(0);
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(200000));
  form.DropFiles({Q(fx.Work() / "src.bin")});
  trelvo::testing::RealClick(form.combo1);
  trelvo::testing::Type(typed);
  trelvo::testing::RealClick(form.command3);

  QCOMPARE(fx.MessageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
  const std::string piece = fx.Work() / "src.bin.001";
  QCOMPARE(trelvo::testing::Exists(piece), firstPiece > 0);
  if (firstPiece > 0) QCOMPARE(static_cast<qint64>(ReadBytes(piece).size()), firstPiece);
  if (typed == "2097152") {
    QCOMPARE(fx.Messages()[0].title, QString("注意！"));
    QCOMPARE(fx.Messages()[0].icon, Icon::Exclamation);
    QVERIFY(form.labelPercent[1]->isVisibleTo(form.picture[1]));
    QVERIFY(!form.labelPercent[2]->isVisibleTo(form.picture[1]));
  }
}

void Form1Test::enterInTheSizeBoxStartsTheSplit() {
  UiFixture fx;
  auto& form = fx.Load();
  form.check[1]->SetValue(0);
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(3000));
  form.DropFiles({Q(fx.Work() / "src.bin")});
  trelvo::testing::RealClick(form.combo1);
  QCOMPARE(QApplication::focusWidget(), form.combo1);  // not its inner line edit
  trelvo::testing::Type("1");
  trelvo::testing::Press(Qt::Key_Return);
  QCOMPARE(ReadBytes(fx.Work() / "src.bin.003").size(), std::size_t{3000 - 2048});
  QCOMPARE(form.labelPercent[2]->text(), QString("分割完毕！"));
  QCOMPARE(form.combo1->count(), 7);  // Enter added nothing to the list
  QCOMPARE(form.combo1->currentText(), QString("1"));
}

void Form1Test::theLastSizeEntrySpreadsOverRemovableDisks() {
  UiFixture fx;
  auto& form = fx.Load();
  const Bytes data = trelvo::testing::RandomBytes(1500);
  WriteBytes(fx.Work() / "src.bin", data);
  fx.Volume().Insert(fx.Volume().AddDisk(1000));
  fx.Volume().AddDisk(1000);
  form.DropFiles({Q(fx.Work() / "src.bin")});
  trelvo::testing::RealClick(form.combo1);
  for (int i = 0; i <= 6; ++i) trelvo::testing::Press(Qt::Key_Down);  // the seventh entry
  QCOMPARE(form.combo1->currentText(), QString("智能侦测 A;\\"));
  fx.onQuestion = [&] { fx.Volume().Insert(1); };  // while the question is open
  fx.Answer(Answer::Ok);
  form.Command3_Click();
  QCOMPARE(fx.MessageTexts(), QStringList{"请插入一张空盘(或者未满的盘)"});
  QVERIFY(!form.label5->isVisibleTo(form.picture[1]));
  QCOMPARE(form.labelPercent[2]->text(), QString("分割完成！"));
  QCOMPARE(ReadBytes(fx.Volume().DiskFolder(0) + "src.bin.001").size(), std::size_t{1000});
  QCOMPARE(ReadBytes(fx.Volume().DiskFolder(1) + "src.bin.002").size(), std::size_t{500});
}

void Form1Test::dropsTakeTheLastFileAndItsFolder() {
  UiFixture fx;
  auto& form = fx.Load();
  form.Command5_Click();
  form.DropFiles({"/a/one.txt"});
  QCOMPARE(form.label4->text(), QString("/a/one.txt"));
  QCOMPARE(form.label5->text(), QString("/a/"));
  QCOMPARE(fx.State().mode, Mode::FreeJoin);  // a drop changes no mode

  // The same through a real drop of file URLs on Label4.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile("/b/1.txt"), QUrl::fromLocalFile("/c/2.txt"),
                 QUrl::fromLocalFile("/文件/3 三.txt")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.label4, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.label4, &drop);
  QCOMPARE(form.label4->text(), QString("/文件/3 三.txt"));
  QCOMPARE(form.label5->text(), QString("/文件/"));
  QVERIFY(drop.isAccepted());
  delete data;

  form.DropFiles({"/x.txt"});
  QCOMPARE(form.label5->text(), QString("/"));
}

void Form1Test::aDropWithoutLocalFilesChangesNothing() {
  UiFixture fx;
  auto& form = fx.Load();
  auto* data = new QMimeData;
  data->setUrls({QUrl("https://example.com/file.bin")});
  data->setText("plain text");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.picture[1], &enter);
  QVERIFY(!enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.picture[1], &drop);
  QCOMPARE(form.label4->text(), QString(text::kSourcePrompt));
  QCOMPARE(form.label5->text(), QString(text::kDestinationPrompt));
  delete data;
}

void Form1Test::theSaveButtonWantsASourceFirst() {
  UiFixture fx;
  auto& form = fx.Make();
  int opened = 0;
  form.openDestinationDialog = [&] { ++opened; };
  form.Form_Load();
  form.Command2_Click();
  QCOMPARE(opened, 0);
  QCOMPARE(fx.MessageTexts(), QStringList{"请先选择要分割的文件。"});
  QCOMPARE(fx.Messages()[0].icon, Icon::Information);
  form.label4->setText("");  // anything but the prompt counts as chosen
  form.Command2_Click();
  QCOMPARE(opened, 1);
  QCOMPARE(fx.Messages().size(), std::size_t{1});
}

void Form1Test::joinPanelButtonsWorkOnTheList() {
  UiFixture fx;
  auto& form = fx.Make();
  int pickers = 0;
  form.openSourcePicker = [&] { ++pickers; };
  form.Form_Load();
  form.Command_Click(2);
  form.Command5_Click();
  QCOMPARE(pickers, 1);
  for (const char* name : {"a", "b", "c"}) {
    WriteBytes(fx.Work() / name, {1});
    trelvo::AddFreeEntry(form.Window(), fx.State(), fx.Work() / name);
  }
  QTest::mouseClick(form.list1->viewport(), Qt::LeftButton, {},
                    form.list1->visualItemRect(form.list1->item(2)).center());
  QCOMPARE(form.list1->currentRow(), 2);
  QVERIFY(form.command6->isEnabled() && form.command7->isEnabled());
  QTest::mouseClick(form.command6, Qt::LeftButton);
  QCOMPARE(fx.State().joinList.paths[1], fx.Work() / "c");
  QCOMPARE(form.list1->item(1)->text(), Q(fx.Work() / "c"));
  QTest::mouseClick(form.command9, Qt::LeftButton);  // removes the selected c
  QCOMPARE(fx.State().joinList.paths.ToVector(), (std::vector<std::string>{fx.Work() / "a", fx.Work() / "b"}));
  QCOMPARE(form.label6->text(), QString("列表内共有2个文件："));

  int dialogs = 0;
  form.openDestinationDialog = [&] { ++dialogs; };
  QTest::mouseClick(form.command8, Qt::LeftButton);
  QCOMPARE(dialogs, 1);
  QTest::mouseClick(form.command9, Qt::RightButton);
  QCOMPARE(form.list1->count(), 0);
  QCOMPARE(form.label6->text(), QString("列表内现在没有文件"));
  QTest::mouseClick(form.command8, Qt::LeftButton);  // empty list: nothing opens
  QCOMPARE(dialogs, 1);
}

void Form1Test::clickingTheSelectedEntryInAFreeJoinEnablesTheMoveButtons() {
  UiFixture fx;
  auto& form = fx.Make();
  form.openSourcePicker = [] {};
  form.Form_Load();
  for (const char* name : {"a", "b"}) {
    WriteBytes(fx.Work() / name, {1});
    trelvo::AddFreeEntry(form.Window(), fx.State(), fx.Work() / name);
  }
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);  // series mode
  const QPoint second = form.list1->visualItemRect(form.list1->item(1)).center();
  trelvo::testing::RealClick(form.list1->viewport(), second);
  QCOMPARE(form.list1->currentRow(), 1);
  QVERIFY(!form.command6->isEnabled());
  QTest::mouseClick(form.command5, Qt::LeftButton);  // free mode while its picker is open
  trelvo::testing::RealClick(form.list1->viewport(), second);  // already selected
  QVERIFY(form.command6->isEnabled() && form.command7->isEnabled());
}

void Form1Test::aSplitAndAJoinRunFromTheWindow() {
  UiFixture fx;
  auto& form = fx.Load();
  const Bytes data = trelvo::testing::RandomBytes(150000, 9);
  WriteBytes(fx.Work() / "movie.avi", data);
  form.check[2]->SetValue(1);
  form.DropFiles({Q(fx.Work() / "movie.avi")});
  trelvo::testing::RealClick(form.combo1);
  for (int i = 0; i <= 5; ++i) trelvo::testing::Press(Qt::Key_Down);  // "记事本64K   (64,000)"
  fx.Answer(Answer::Yes);
  QTest::mouseClick(form.command3, Qt::LeftButton);
  QCOMPARE(fx.MessageTexts(), QStringList{"所选择之文件将被分割为   \r3个文件，是否继续？"});
  QCOMPARE(ReadBytes(fx.Work() / "movie.avi.001").size(), std::size_t{64000});
  QVERIFY(trelvo::testing::Exists(fx.Work() / "movie.avi.bat"));
  QVERIFY(fx.State().splitDone);
  QCOMPARE(form.labelPercent[3]->text(), QString("3"));

  // The destination dialog's part is played here: it confirms and joins.
  form.openDestinationDialog = [&] {
    QCOMPARE(trelvo::ConfirmJoinDestination(form.Window(), fx.State(), fx.AppDir().Path(), "movie.avi"),
             trelvo::DestinationCheck::Proceed);
    form.RunOperation([&] { trelvo::StartJoin(form.Window(), fx.State()); });
  };
  form.Command_Click(2);
  trelvo::OpenSeries(form.Window(), fx.State(), fx.Work().Path(), fx.Work() / "movie.avi.001");
  QTest::mouseClick(form.command8, Qt::LeftButton);
  QCOMPARE(ReadBytes(fx.AppDir() / "movie.avi"), data);
  QCOMPARE(form.label6->text(), QString("合并成功！"));
  QCOMPARE(form.list1->count(), 0);
}

void Form1Test::aSecondOperationIsRefusedWhileOneRuns() {
  UiFixture fx;
  auto& form = fx.Load();
  form.check[1]->SetValue(0);
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(5000));
  form.DropFiles({Q(fx.Work() / "src.bin")});
  trelvo::testing::RealClick(form.combo1);
  trelvo::testing::Type("1");
  bool sawRunning = false;
  // Arrives while the split processes pending events.
  QTimer::singleShot(0, &form, [&] {
    sawRunning = form.OperationRunning();
    form.DropFiles({"/elsewhere/x"});  // the handler itself: drops are refused before it
    form.Command_Click(2);
    form.Command3_Click();
  });
  form.Command3_Click();
  QVERIFY(sawRunning);
  QCOMPARE(fx.State().mode, Mode::Split);
  QCOMPARE(fx.EndProgramCalls(), 0);
  QVERIFY(!form.IsUnloaded());
  QVERIFY(!form.OperationRunning());
  QCOMPARE(ReadBytes(fx.Work() / "src.bin.005").size(), std::size_t{5000 - 4096});
}

// The close box during a split stops it at its next step: its pieces go,
// the options are written and the program ends, as a close when idle does.
void Form1Test::aCloseDuringASplitStopsItAndEndsTheProgram() {
  UiFixture fx;
  auto& form = fx.Load();
  form.check[1]->SetValue(0);
  const Bytes source = trelvo::testing::RandomBytes(5000);
  WriteBytes(fx.Work() / "src.bin", source);
  form.DropFiles({Q(fx.Work() / "src.bin")});
  trelvo::testing::RealClick(form.combo1);
  trelvo::testing::Type("1");
  // Runs while the split processes pending events; closes once it is midway.
  QTimer midway;
  QObject::connect(&midway, &QTimer::timeout, &form, [&] {
    if (trelvo::testing::Exists(fx.Work() / "src.bin.003")) form.close();
  });
  midway.start(0);
  form.Command3_Click();
  midway.stop();
  QVERIFY(form.IsUnloaded());
  QCOMPARE(fx.EndProgramCalls(), 1);
  QVERIFY(!form.OperationRunning());
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 0, 0, 0, 1, 0}));
  QCOMPARE(trelvo::testing::ListFolder(fx.Work().Path()), std::vector<std::string>{"src.bin"});
  QCOMPARE(ReadBytes(fx.Work() / "src.bin"), source);
}

// Whether any pixel of `row` of the picture is close to `colour`.
bool RowHas(const QImage& image, int row, const QColor& colour) {
  for (int x = 0; x < image.width(); ++x) {
    const QColor pixel = image.pixelColor(x, row);
    if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
            std::abs(pixel.blue() - colour.blue()) < 60) {
      return true;
    }
  }
  return false;
}

void Form1Test::textsFitTheirDesignedBoxes() {
  UiFixture fx;
  auto& form = fx.Load();
  const trelvo::ui::Twips tw(form.logicalDpiX());

  // Every control without a face of its own shows the window's Song face.
  const QString face = QFontInfo(form.label4->font()).family();
  for (auto* button : {form.command1, form.command2, form.command4, form.command5, form.command6,
                       form.command7, form.command9, form.command3, form.command8}) {
    QCOMPARE(QFontInfo(button->font()).family(), face);
  }

  // A long source path keeps its file name in sight and shows whole as a tooltip.
  const QString deep = "/home/user/" + QString("a_rather_long_folder_name/").repeated(6) +
                       "the_file_that_is_split.bin";
  form.DropFiles({deep});
  QCOMPARE(form.label4->text(), deep);
  QCOMPARE(form.label4->size(), tw.Rect(120, 360, 5055, 495).size());
  const QString shown = form.label4->ShownText();
  QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith("the_file_that_is_split.bin"), qPrintable(shown));
  QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), form.label4->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(form.label4, &tip);
  QCOMPARE(form.label4->toolTip(), deep);
  form.DropFiles({"/home/user/short.bin"});
  QCOMPARE(form.label4->ShownText(), QString("/home/user/short.bin"));
  QApplication::sendEvent(form.label4, &tip);
  QVERIFY(form.label4->toolTip().isEmpty());

  // The big piece counter's digits stay inside its box, top and bottom.
  form.labelPercent[1]->hide();
  form.Window().SetCaption(trelvo::StatusLabel::Percent3, "1234");
  const QImage counter = form.labelPercent[3]->grab().toImage();
  const QColor digits(192, 192, 255);
  QVERIFY(!RowHas(counter, 0, digits));
  QVERIFY(!RowHas(counter, counter.height() - 1, digits));
  bool drawn = false;
  for (int y = 0; y < counter.height(); ++y) drawn = drawn || RowHas(counter, y, digits);
  QVERIFY(drawn);

  // An underscore in the join list is drawn: a_b does not look like a b.
  form.Command_Click(2);
  form.Window().ListAppend("a_b");
  form.Window().ListAppend("a b");
  QCoreApplication::processEvents();  // the list lays out its rows
  const QImage list = form.list1->viewport()->grab().toImage();
  const QRect first = form.list1->visualItemRect(form.list1->item(0));
  const QRect second = form.list1->visualItemRect(form.list1->item(1));
  QVERIFY(list.copy(first) != list.copy(QRect(second.topLeft(), first.size())));
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
