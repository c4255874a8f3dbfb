/*
 * Drives the main window through a UiFixture, which loads it, records each message request,
 * answers questions and provides program, user, work and removable-disk folders. Each test seeds
 * option bytes or files, calls Load, then clicks named controls, drops files, types and presses
 * keys. It then checks captions, colours, the shared state from fx.State() and the files written.
 * An options file holds six 16-bit little-endian fields, built here by OptionBytes. Zero-delay
 * timers act while a split processes pending events, so a test can click, drop or close midway
 * through an operation.
 */
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "core/error_numbers.h"
#include "core/series.h"
#include "core/options_file.h"
#include "core/piece_names.h"
#include "core/split_messages.h"
#include "platform/failure.h"
#include "platform/version.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frm_save_file.h"
#include "ui/frm_select_file.h"

using trelvo::Answer;
using trelvo::Buttons;
using trelvo::Icon;
using trelvo::Mode;
using trelvo::testing::ClickNamed;
using trelvo::testing::DoubleClickRow;
using trelvo::testing::DropFiles;
using trelvo::testing::Named;
using trelvo::testing::ReadBytes;
using trelvo::testing::UiFixture;
using trelvo::testing::WriteBytes;
using trelvo::ui::GraphicalButton;
using trelvo::ui::OptionCheckBox;
using Bytes = std::vector<std::uint8_t>;
namespace text = trelvo::ui::form1_text;

// Registers the byte vector with Qt's meta-type system so QTest::addColumn<Bytes> and QFETCH can
// carry whole options files through data rows.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Back colour of every button except the two start buttons once the window has loaded.
const QColor kAfterLoad(223, 223, 223);
// Colour of the start buttons Command3 and Command8 while the pointer is off them, and again after
// a press.
const QColor kStart(192, 192, 255);
// Colour a start button takes while the pointer is on it.
const QColor kHover(255, 192, 192);

// Turns the std::string paths that the fixture's folder / operator yields into QString for
// captions and drops, reading the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Finds Check1 to Check6 by number, so i runs from 1; a greyed box reads 2.
int CheckValue(QWidget* form, int i) { return Named<OptionCheckBox>(form, QString("Check%1").arg(i))->Value(); }
QString Caption(QWidget* form, const char* name) { return Named<QLabel>(form, name)->text(); }
// isVisible needs every parent to be shown, so a control on a panel that is not in front reads
// false here.
bool Shown(QWidget* form, const char* name) { return Named(form, name)->isVisible(); }
// Shown as far as its own panel goes, whichever panel is in front.
bool ShownOnItsPanel(QWidget* form, const char* name) {
  QWidget* control = Named(form, name);
  // isVisibleTo the parent ignores whether the panel itself is shown, so a label hidden on its own
  // can be told apart from one whose panel is behind.
  return control->isVisibleTo(control->parentWidget());
}
GraphicalButton* Button(QWidget* form, const char* name) { return Named<GraphicalButton>(form, name); }
QListView* JoinList(QWidget* form) { return Named<QListView>(form, "List1"); }

// Each field becomes two bytes, low byte first: {1, 258} gives {1, 0, 2, 1}, and six fields give
// the 12-byte file compared after a close.
Bytes OptionBytes(std::initializer_list<int> fields) {
  Bytes bytes;
  for (int field : fields) {
    bytes.push_back(static_cast<std::uint8_t>(field & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((field >> 8) & 0xFF));
  }
  return bytes;
}

// The options a user has saved before; the window reads them at start-up.
void SavedOptions(UiFixture& fx, std::initializer_list<int> fields) {
  // Must run before fx.Load, since the window reads the file while it loads.
  WriteBytes(fx.AppDir() / "Trelvo.Opx", OptionBytes(fields));
}
// The designed options with the count question off.
void WithoutCountQuestion(UiFixture& fx) { SavedOptions(fx, {0, 0, 0, 0, 1, 0}); }

// A file of the work folder taken as the split's source, dropped on its label.
void DropSource(UiFixture& fx, const std::string& path) {
  // A QVERIFY inside a void helper fails the test but returns only from this helper, so the caller
  // goes on running.
  QVERIFY(DropFiles(Named(&fx.Form(), "Label4"), {Q(path)}));
}

// The file of the open source picker named `name`, double-clicked.
void PickInPicker(trelvo::ui::Form1& form, const QString& name) {
  // The picker must already be open, so a click on Command4 or Command5 has to come first.
  QVERIFY(form.SourcePicker() != nullptr);
  DoubleClickRow(Named<QListWidget>(form.SourcePicker(), "File1"), name);
}

// Entries of a free join added through 任意合并 and the picker; the join
// panel is in front.
void AddFreeEntries(trelvo::ui::Form1& form, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // Command5 is clicked before every pick, which also puts the join in the FreeJoin mode, as
    // tabsKeepOrSetTheMode checks.
    ClickNamed(&form, "Command5");
    PickInPicker(form, name);
  }
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot with the
// same name without that suffix.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function and moves the current folder back to the temp folder, since
  // several tests move it into their work folder so the pickers list those files.
  void init() { QDir::setCurrent(QDir::tempPath()); }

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
  void dropsAreTakenOnlyAsCopies_data();
  void dropsAreTakenOnlyAsCopies();
  void theSaveButtonWantsASourceFirst();
  void joinPanelButtonsWorkOnTheList();
  void clickingTheSelectedEntryInAFreeJoinEnablesTheMoveButtons();
  void aSplitAndAJoinRunFromTheWindow();
  void aSecondOperationIsRefusedWhileOneRuns();
  void tabsSwitchPanelsWhileASplitRuns();
  void aCloseDuringASplitStopsItAndEndsTheProgram();
  void aReorderedSeriesIsJoinedUnverifiedOnlyWhenTheUserSaysSo();
  void textsFitTheirDesignedBoxes();
};

void Form1Test::startsOnTheSplitPanelWithTheDesignedOptions() {
  UiFixture fx;
  auto& form = fx.Load();
  // No options file exists yet, so loading shows no message and the designed values apply.
  QVERIFY(fx.Messages().empty());
  QCOMPARE(form.windowTitle(), QString("Ombrisk（Trelvo）V" TRELVO_VERSION "  For 98/Me/2000/XP (标准版!)"));
  QCOMPARE(Caption(&form, "Label2"), QString("Version：  " TRELVO_VERSION));
  QCOMPARE(form.AppFolder(), fx.AppDir().Path());
  QVERIFY(form.isVisible());
  QVERIFY(Shown(&form, "Picture1"));
  QVERIFY(!Shown(&form, "Picture2"));
  // The tab of the panel in front is hidden while the other tabs stay shown.
  QVERIFY(!Shown(&form, "Command(1)"));
  QVERIFY(Shown(&form, "Command(2)"));
  QCOMPARE(fx.State().mode, Mode::Split);
  QCOMPARE(Caption(&form, "Label4"), QString(text::kSourcePrompt));
  QCOMPARE(Caption(&form, "Label5"), QString(text::kDestinationPrompt));
  QVERIFY(!ShownOnItsPanel(&form, "LabelPercent(2)"));
  QVERIFY(!Button(&form, "Command6")->isEnabled());
  QVERIFY(!Button(&form, "Command7")->isEnabled());
  // Only Check1 and Check5 start set; their low bytes are the 1s at offsets 0 and 8 of the file
  // written at close.
  for (int i = 1; i <= 6; ++i) QCOMPARE(CheckValue(&form, i), (i == 1 || i == 5) ? 1 : 0);
  for (const char* name : {"Command(1)", "Command(2)", "Command(3)", "Command(4)", "Command1", "Command2",
                           "Command4", "Command5", "Command6", "Command7", "Command9"}) {
    QCOMPARE(Button(&form, name)->BackColor(), kAfterLoad);
  }
  QCOMPARE(Button(&form, "Command3")->BackColor(), kStart);
  QCOMPARE(Button(&form, "Command8")->BackColor(), kStart);
  // TextTemp sits at or below the window's bottom edge, so the user never sees it.
  QVERIFY(Named(&form, "TextTemp")->geometry().top() >= form.height());  // never seen

  form.close();
  // Closing ends the program exactly once and writes the options, here the designed values since
  // nothing was clicked.
  QCOMPARE(fx.EndProgramCalls(), 1);
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

void Form1Test::optionsFileValuesAreLoadedAndSavedBack_data() {
  QTest::addColumn<Bytes>("file");
  QTest::addColumn<Bytes>("saved");
  // A 2 in the second field is the greyed state and must round-trip unchanged.
  QTest::newRow("greyed") << OptionBytes({1, 2, 0, 0, 1, 0}) << OptionBytes({1, 2, 0, 0, 1, 0});
  QTest::newRow("all set") << OptionBytes({1, 1, 1, 1, 1, 1}) << OptionBytes({1, 1, 1, 1, 1, 1});
  // Six fields plus one byte, 13 bytes in all; the extra byte must come back at the end of the
  // saved file.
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
  // The expected values come from OptionsRecord parsing the same bytes, so each row states only
  // the file and what must be saved.
  const auto record = trelvo::OptionsRecord::FromBytes(file.data(), file.size());
  for (int i = 1; i <= 6; ++i) QCOMPARE(CheckValue(&form, i), static_cast<int>(record.fields[i - 1]));
  // A greyed value shows as the partially checked state of the box.
  if (record.fields[1] == 2) QCOMPARE(Named<OptionCheckBox>(&form, "Check2")->checkState(), Qt::PartiallyChecked);
  form.close();
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), saved);
}

void Form1Test::aDamagedOptionsFileIsRepairedWithoutShowingTheWindow() {
  UiFixture fx;
  // Field 3 holds 5, outside the 0 to 2 that a box accepts, so the window treats the file as
  // damaged.
  SavedOptions(fx, {0, 1, 5, 1, 0, 1});
  auto& form = fx.Load();
  QCOMPARE(fx.Messages().size(), std::size_t{1});
  QCOMPARE(fx.Messages()[0].text, QString(text::kDamagedOptions));
  QCOMPARE(fx.Messages()[0].icon, Icon::Exclamation);
  QCOMPARE(fx.Messages()[0].buttons, Buttons::Ok);
  QCOMPARE(fx.Messages()[0].title, QString("Trelvo"));
  // The window unloads without ever being shown, and the program ends once.
  QVERIFY(form.IsUnloaded());
  QVERIFY(!form.isVisible());
  QCOMPARE(fx.EndProgramCalls(), 1);
  // The repaired file keeps fields 1 and 2 as saved and has fields 3 to 6 at the designed 0, 0, 1,
  // 0, so the saved 1s in fields 4 and 6 are gone.
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 1, 0, 0, 1, 0}));
}

void Form1Test::aSeriesBesideTheProgramOpensTheJoinPanel() {
  UiFixture fx;
  // With no .003 beside them, only data.001 and data.002 form the series; data.004 stays out of
  // the list.
  for (const char* name : {"data.001", "data.002", "data.004"}) WriteBytes(fx.AppDir() / name, {1});
  auto& form = fx.Load();
  QVERIFY(Shown(&form, "Picture2"));
  QVERIFY(!Shown(&form, "Picture1"));
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  // A series found at start-up fills the join list, and the window opens on the join panel in the
  // SeriesJoin mode.
  QVERIFY(fx.State().joinList.HoldsSeries());
  QCOMPARE(trelvo::testing::Rows(JoinList(&form)).size(), 2);
  QCOMPARE(trelvo::testing::Rows(JoinList(&form)).at(1), QString("data.002"));
  // The caption counts the listed pieces, 2 here.
  QCOMPARE(Caption(&form, "Label6"), QString("列表内共有2个文件："));
  QCOMPARE(fx.State().joinList.Paths(), (std::vector<std::string>{fx.AppDir() / "data.001",
                                                                fx.AppDir() / "data.002"}));
  QCOMPARE(Button(&form, "Command4")->BackColor(), kAfterLoad);
  QVERIFY(!form.OperationRunning());
}

// What the options file may hold is guarded by the check box itself.
void Form1Test::optionCheckBoxesRefuseValuesOutsideZeroToTwo() {
  // Starts at 1 so the refusals below can be seen to leave the value unchanged.
  OptionCheckBox box("校验", nullptr);
  box.SetValue(1);
  // 256 is refused too, though its low byte is 0, so the whole int is checked.
  for (int value : {-1, 3, 256}) {
    try {
      box.SetValue(value);
      QFAIL("value accepted");
    } catch (const trelvo::Failure& failure) {
      // Each refusal throws a Failure carrying error number 380; a value that gets through ends
      // the test at QFAIL.
      QCOMPARE(trelvo::ErrorNumber(failure), 380);
    }
  }
  QCOMPARE(box.Value(), 1);
  for (int value : {0, 2}) {
    box.SetValue(value);
    QCOMPARE(box.Value(), value);
  }
}

void Form1Test::aClickedOptionIsSavedAtExit() {
  UiFixture fx;
  // First field set, fourth cleared, sixth greyed.
  SavedOptions(fx, {1, 0, 0, 0, 1, 2});
  auto& form = fx.Load();
  // Command(3) brings the options panel with the check boxes to the front before they are clicked.
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Check4");  // cleared → set
  ClickNamed(&form, "Check1");  // set → cleared
  ClickNamed(&form, "Check6");  // greyed → set
  QCOMPARE(CheckValue(&form, 4), 1);
  form.close();
  // From {1, 0, 0, 0, 1, 2} the three clicks give {0, 0, 0, 1, 1, 1}: fields 1, 4 and 6 change,
  // while fields 2, 3 and 5 keep their values.
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 0, 0, 1, 1, 1}));
}

// Installed where its user may not write (/usr/bin), the program keeps its
// options in the user's own folder, without a word at every close.
void Form1Test::anInstalledProgramKeepsItsOptionsInTheUsersFolder() {
  UiFixture fx;
  // Makes the program folder refuse new files while locked lives; Made reports whether the file
  // system allowed it.
  trelvo::testing::ImmutableFile locked(fx.AppDir().Path());
  if (!locked.Made()) QSKIP("this file system cannot make a folder refuse new files");
  auto& form = fx.Load();
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Check4");
  form.close();
  // The refused write in the program folder must show no message at close; any texts shown are
  // joined into the failure output.
  QVERIFY2(fx.Messages().empty(), qPrintable(fx.MessageTexts().join(" | ")));
  // The designed {1, 0, 0, 0, 1, 0} plus the click on Check4 gives a 1 in the fourth field,
  // written to the user's folder.
  QCOMPARE(ReadBytes(fx.UserDir() / "Trelvo.Opx"), OptionBytes({1, 0, 0, 1, 1, 0}));
  QVERIFY(!trelvo::testing::Exists(fx.AppDir() / "Trelvo.Opx"));

  // A second Load from the same fixture finds no file in the program folder and reads the user's
  // copy, so Check4 comes back set.
  auto& again = fx.Load();
  QCOMPARE(CheckValue(&again, 4), 1);
  again.close();
  QVERIFY(fx.Messages().empty());
}

void Form1Test::tabsKeepOrSetTheMode() {
  UiFixture fx;
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  // Command5, 任意合并, switches the join to FreeJoin.
  ClickNamed(&form, "Command5");
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  ClickNamed(&form, "Command(3)");
  // The options and help tabs change the panel in front but leave the mode as it was, FreeJoin
  // here.
  QVERIFY(Shown(&form, "Picture3"));
  QVERIFY(!Shown(&form, "Picture2"));
  QVERIFY(!Shown(&form, "Command(3)"));
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  ClickNamed(&form, "Command(4)");
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  // The help text on Label8 runs to eight lines when split at '\n'.
  const QStringList help = Caption(&form, "Label8").split('\n');
  QCOMPARE(help.size(), 8);
  QCOMPARE(help.first(), QString("绿色环保的免费软件，随意使用不受限制。"));
  // The join tab sets SeriesJoin again after a free join, and the split tab sets Split.
  ClickNamed(&form, "Command(2)");
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  ClickNamed(&form, "Command(1)");
  QCOMPARE(fx.State().mode, Mode::Split);
  QVERIFY(Shown(&form, "Picture1"));
}

// A finished split is forgotten when the join panel opens, a finished join
// when the split panel opens; unfinished work stays whichever panel is shown.
void Form1Test::theOtherKindOfTabResetsThePanelsAfterFinishedWork() {
  UiFixture fx;
  WithoutCountQuestion(fx);
  // s.001 alone forms a one-piece series that the join tab will list.
  WriteBytes(fx.Work() / "s.001", {'s'});
  // 300 bytes fit the 100000-byte removable disk in a single piece.
  WriteBytes(fx.Work() / "a.bin", trelvo::testing::RandomBytes(300));
  WriteBytes(fx.Work() / "b.bin", {'b'});
  // Adds a 100000-byte removable disk and puts it in the drive, so the last size entry has a disk
  // to write to.
  fx.Volume().Insert(fx.Volume().AddDisk(100000));
  // The picker lists the current folder, so s.001 can be picked by name.
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  // Command4 opens the picker for a series; picking s.001 lists its one piece.
  ClickNamed(&form, "Command4");
  PickInPicker(form, "s.001");
  QCOMPARE(Caption(&form, "Label6"), QString("列表内共有1个文件："));
  QVERIFY(fx.State().joinList.HoldsSeries());

  ClickNamed(&form, "Command(1)");
  DropSource(fx, fx.Work() / "a.bin");
  ClickNamed(&form, "Combo1");
  // Seven Down presses reach the seventh and last size entry, as
  // theLastSizeEntrySpreadsOverRemovableDisks checks by its text.
  for (int i = 0; i <= 6; ++i) trelvo::testing::Press(Qt::Key_Down);  // over removable disks
  ClickNamed(&form, "Command(2)");  // no split finished: nothing is reset
  QCOMPARE(Caption(&form, "Label4"), Q(fx.Work() / "a.bin"));
  QCOMPARE(Caption(&form, "Label6"), QString("列表内共有1个文件："));

  ClickNamed(&form, "Command(1)");
  ClickNamed(&form, "Command3");
  // The whole 300 bytes land as one piece, a.bin.001, on the first disk.
  QVERIFY(fx.State().splitDone);
  QCOMPARE(ReadBytes(fx.Volume().DiskFolder(0) + "a.bin.001").size(), std::size_t{300});
  // After this split LabelPercent(1) and Label5 are hidden on the split panel.
  QVERIFY(!ShownOnItsPanel(&form, "LabelPercent(1)"));
  QVERIFY(!ShownOnItsPanel(&form, "Label5"));
  // splitDone is now set, so the join tab resets the split panel: captions, size text and the
  // hidden labels return to their designed state and both done flags clear.
  ClickNamed(&form, "Command(2)");
  QCOMPARE(Caption(&form, "Label4"), QString(text::kSourcePrompt));
  QCOMPARE(Caption(&form, "Label5"), QString(text::kDestinationPrompt));
  QCOMPARE(Caption(&form, "Label6"), QString(text::kJoinPrompt));
  QCOMPARE(Named<QComboBox>(&form, "Combo1")->currentText(), QString());
  QVERIFY(ShownOnItsPanel(&form, "LabelPercent(1)"));
  QVERIFY(ShownOnItsPanel(&form, "Label5"));
  QVERIFY(!fx.State().splitDone && !fx.State().joinDone);
  QVERIFY(fx.State().joinList.HoldsSeries());  // still listed, and joined as the series below
  QCOMPARE(trelvo::testing::Rows(JoinList(&form)).size(), 1);

  ClickNamed(&form, "Command(1)");
  ClickNamed(&form, "Command2");  // the source is forgotten, not only its caption
  // The save button finds no source, so the same prompt appears as on a fresh window.
  QCOMPARE(fx.MessageTexts(), QStringList{"请先选择要分割的文件。"});
  DropSource(fx, fx.Work() / "b.bin");
  ClickNamed(&form, "Command(2)");
  QCOMPARE(Caption(&form, "Label4"), Q(fx.Work() / "b.bin"));
  // Command8 opens the destination dialog, and its Command1 joins s.001 into s in the work folder.
  ClickNamed(&form, "Command8");
  ClickNamed(form.DestinationDialog(), "Command1");
  QCOMPARE(ReadBytes(fx.Work() / "s"), Bytes{'s'});
  QVERIFY(fx.State().joinDone);
  // joinDone is set, so the split tab resets the split panel and b.bin, dropped before the join,
  // is forgotten.
  ClickNamed(&form, "Command(1)");
  QCOMPARE(Caption(&form, "Label4"), QString(text::kSourcePrompt));
  QVERIFY(!fx.State().joinDone);
}

// The start buttons light up while the pointer is on them, edges included.
void Form1Test::theHoverColourCountsTheEdgesAsInside() {
  UiFixture fx;
  auto& form = fx.Load();
  // The split panel is in front after loading, so its start button needs no tab; Command8 needs
  // the join tab first.
  const struct {
    const char* tab;  // null: in front already
    const char* button;
  } panels[] = {{nullptr, "Command3"}, {"Command(2)", "Command8"}};
  for (const auto& panel : panels) {
    if (panel.tab != nullptr) ClickNamed(&form, panel.tab);
    GraphicalButton* button = Button(&form, panel.button);
    // Held as doubles so the cases can lie at w + 1 and -0.5, beyond the edges.
    const double w = button->width();
    const double h = button->height();
    // Points at x = w or y = h count as inside, although with width w the last pixel column is w -
    // 1; one pixel or half a pixel past any edge counts as outside.
    const struct {
      double x, y;
      bool inside;
    } cases[] = {{0, 0, true},      {w, h, true},     {w + 1, 0, false},
                 {0, h + 1, false}, {-1, 10, false},  {10, -0.5, false}};
    // Each move comes from the other side of the edge, so that it changes
    // the colour; the button holds the mouse while the pointer is on it.
    const auto move = [button](QPointF at) {
      // A move with no button held, sent straight to the button, its global position mapped from
      // the local point.
      QMouseEvent event(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(button, &event);
    };
    for (const auto& c : cases) {
      // An inside case starts from (-5, -5), outside the button, and an outside case from the
      // centre, so each second move flips the colour.
      move(c.inside ? QPointF(-5, -5) : QPointF(w / 2, h / 2));
      move(QPointF(c.x, c.y));
      QCOMPARE(button->BackColor(), c.inside ? kHover : kStart);
    }
    move(QPointF(w / 2, h / 2));
    // While the pointer is on it the button grabs the mouse, so it also sees the move that leaves;
    // leaving releases the grab.
    QCOMPARE(QWidget::mouseGrabber(), button);
    move(QPointF(w + 1, 0));
    QVERIFY(QWidget::mouseGrabber() == nullptr);
  }
  // The loop left the join panel in front, so the split tab is needed before Command3 can be
  // reached.
  ClickNamed(&form, "Command(1)");
  GraphicalButton* split = Button(&form, "Command3");
  QMouseEvent onIt(QEvent::MouseMove, QPointF(1, 1), split->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(split, &onIt);
  QCOMPARE(split->BackColor(), kHover);
  // No source is chosen, so the press shows the no-file message checked below and starts nothing.
  ClickNamed(&form, "Command3");  // pressing gives the designed colour back
  QCOMPARE(split->BackColor(), kStart);
  QVERIFY(QWidget::mouseGrabber() == nullptr);
  // The text comes from trelvo::split_text rather than from the window's own form1_text.
  QCOMPARE(fx.MessageTexts(), QStringList{QString::fromUtf8(trelvo::split_text::kNoFileChosen)});
}

void Form1Test::typedSizesReachTheSplitter_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<qint64>("firstPiece");  // 0: no piece written
  QTest::addColumn<QString>("message");
  // Sizes are typed in kilobytes of 1024 bytes: 64 gives a first piece of 64 × 1024 = 65536 bytes.
  QTest::newRow("64") << "64" << qint64{65536} << "";
  // Each starts a list entry; none may be completed into it.
  QTest::newRow("1") << "1" << qint64{1024} << "";
  QTest::newRow("2") << "2" << qint64{2048} << "";
  QTest::newRow("7") << "7" << qint64{7168} << "";
  // Blanks around the number are ignored, so " 64 " also gives 65536.
  QTest::newRow("blanks") << " 64 " << qint64{65536} << "";
  // Fractions are allowed: 1.5 × 1024 = 1536.
  QTest::newRow("1.5") << "1.5" << qint64{1536} << "";
  // The trailing M leaves the unit as it is: 1.44 × 1024 = 1474.56, rounded to a 1475-byte first
  // piece.
  QTest::newRow("1.44M") << "1.44M" << qint64{1475} << "";
  // Not a number: the message appears and no piece is written.
  QTest::newRow("abc") << "abc" << qint64{0} << "请输入正确的分割值!";
  // 0.00048828125 × 1024 = 0.5 bytes, which rounds half to even to 0 and is refused.
  QTest::newRow("half to even") << "0.00048828125" << qint64{0} << "请输入正确的分割值!";
  // 2097151 × 1024 = 2147482624 bytes, more than the 200000-byte source, so after the warning the
  // source is split whole into one 200000-byte piece.
  QTest::newRow("2097151") << "2097151" << qint64{200000}
                           << "输入之切割值大于文件的长度，现在\r将按文件的原始大小进行切割。";
  // 2097152 × 1024 = 2147483648 bytes is refused outright and nothing is written.
  QTest::newRow("2097152") << "2097152" << qint64{0} << "输入的分割值太大了。";
}

void Form1Test::typedSizesReachTheSplitter() {
  QFETCH(QString, typed);
  QFETCH(qint64, firstPiece);
  QFETCH(QString, message);
  UiFixture fx;
  // With the count question off, the only message is the one a row expects.
  WithoutCountQuestion(fx);
  auto& form = fx.Load();
  // 200000 bytes, which is the single piece the 2097151 row expects.
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(200000));
  DropSource(fx, fx.Work() / "src.bin");
  ClickNamed(&form, "Combo1");
  trelvo::testing::Type(typed);
  ClickNamed(&form, "Command3");

  // An empty message column means no message at all.
  QCOMPARE(fx.MessageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
  const std::string piece = fx.Work() / "src.bin.001";
  // A firstPiece of 0 means src.bin.001 must not exist.
  QCOMPARE(trelvo::testing::Exists(piece), firstPiece > 0);
  if (firstPiece > 0) QCOMPARE(static_cast<qint64>(ReadBytes(piece).size()), firstPiece);
  // The too-large refusal has its own title and icon and leaves the progress labels as they were
  // at start.
  if (typed == "2097152") {
    QCOMPARE(fx.Messages()[0].title, QString("注意！"));
    QCOMPARE(fx.Messages()[0].icon, Icon::Exclamation);
    QVERIFY(ShownOnItsPanel(&form, "LabelPercent(1)"));
    QVERIFY(!ShownOnItsPanel(&form, "LabelPercent(2)"));
  }
}

void Form1Test::enterInTheSizeBoxStartsTheSplit() {
  UiFixture fx;
  WithoutCountQuestion(fx);
  auto& form = fx.Load();
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(3000));
  DropSource(fx, fx.Work() / "src.bin");
  auto* sizes = Named<QComboBox>(&form, "Combo1");
  ClickNamed(&form, "Combo1");
  // The combo box itself holds focus, not the line edit inside it.
  QCOMPARE(QApplication::focusWidget(), sizes);  // not its inner line edit
  trelvo::testing::Type("1");
  // Return starts the split without Command3: 3000 bytes at 1 KB give pieces of 1024, 1024 and 952
  // bytes.
  trelvo::testing::Press(Qt::Key_Return);
  QCOMPARE(ReadBytes(fx.Work() / "src.bin.003").size(), std::size_t{3000 - 2048});
  QCOMPARE(Caption(&form, "LabelPercent(2)"), QString("分割完毕！"));
  // The box still has its seven entries, so the typed 1 was not inserted.
  QCOMPARE(sizes->count(), 7);  // Enter added nothing to the list
  QCOMPARE(sizes->currentText(), QString("1"));
}

void Form1Test::theLastSizeEntrySpreadsOverRemovableDisks() {
  UiFixture fx;
  auto& form = fx.Load();
  // 1500 bytes, split over two removable disks of 1000 bytes each.
  const Bytes data = trelvo::testing::RandomBytes(1500);
  WriteBytes(fx.Work() / "src.bin", data);
  // Only disk 0 is in the drive at first; disk 1 is added but not put in.
  fx.Volume().Insert(fx.Volume().AddDisk(1000));
  fx.Volume().AddDisk(1000);
  DropSource(fx, fx.Work() / "src.bin");
  ClickNamed(&form, "Combo1");
  for (int i = 0; i <= 6; ++i) trelvo::testing::Press(Qt::Key_Down);  // the seventh entry
  QCOMPARE(Named<QComboBox>(&form, "Combo1")->currentText(), QString("智能侦测 A;\\"));
  // Runs while the request for a disk is open and puts disk 1 in before the answer Ok comes back.
  fx.onQuestion = [&] { fx.Volume().Insert(1); };  // while the question is open
  fx.Answer(Answer::Ok);
  ClickNamed(&form, "Command3");
  // Disk 0 fills at 1000 bytes, so there is exactly one request, and the remaining 500 bytes go to
  // disk 1.
  QCOMPARE(fx.MessageTexts(), QStringList{"请插入一张空盘(或者未满的盘)"});
  QVERIFY(!ShownOnItsPanel(&form, "Label5"));
  QCOMPARE(Caption(&form, "LabelPercent(2)"), QString("分割完成！"));
  QCOMPARE(ReadBytes(fx.Volume().DiskFolder(0) + "src.bin.001").size(), std::size_t{1000});
  QCOMPARE(ReadBytes(fx.Volume().DiskFolder(1) + "src.bin.002").size(), std::size_t{500});
}

void Form1Test::dropsTakeTheLastFileAndItsFolder() {
  UiFixture fx;
  auto& form = fx.Load();
  QWidget* source = Named(&form, "Label4");
  // The destination caption becomes the dropped file's folder with its trailing slash: /a/one.txt
  // gives /a/.
  QVERIFY(DropFiles(source, {"/a/one.txt"}));
  QCOMPARE(Caption(&form, "Label4"), QString("/a/one.txt"));
  QCOMPARE(Caption(&form, "Label5"), QString("/a/"));
  QCOMPARE(fx.State().mode, Mode::Split);

  // Of several files only the last one counts, here a path holding a space and non-Latin
  // characters.
  QVERIFY(DropFiles(source, {"/b/1.txt", "/c/2.txt", "/文件/3 三.txt"}));
  QCOMPARE(Caption(&form, "Label4"), QString("/文件/3 三.txt"));
  QCOMPARE(Caption(&form, "Label5"), QString("/文件/"));

  // The panel and the destination label take drops as well.
  QVERIFY(DropFiles(Named(&form, "Label5"), {"/x.txt"}));
  QCOMPARE(Caption(&form, "Label4"), QString("/x.txt"));
  // A file in the root gives / as its folder.
  QCOMPARE(Caption(&form, "Label5"), QString("/"));
  QVERIFY(DropFiles(Named(&form, "Picture1"), {"/d/e.bin"}));
  QCOMPARE(Caption(&form, "Label5"), QString("/d/"));
  // The drop sets the split source in the shared state, not only the captions.
  QCOMPARE(fx.State().splitSource, std::string("/d/e.bin"));
}

void Form1Test::aDropWithoutLocalFilesChangesNothing() {
  UiFixture fx;
  auto& form = fx.Load();
  // Holds only a URL that is not a local file, plus plain text, so there is no local file to take.
  auto* data = new QMimeData;
  data->setUrls({QUrl("https://example.com/file.bin")});
  data->setText("plain text");
  QWidget* panel = Named(&form, "Picture1");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &enter);
  // Refused already at drag enter.
  QVERIFY(!enter.isAccepted());
  // A drop sent anyway changes neither the captions nor the split source.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &drop);
  QCOMPARE(Caption(&form, "Label4"), QString(text::kSourcePrompt));
  QCOMPARE(Caption(&form, "Label5"), QString(text::kDestinationPrompt));
  QVERIFY(fx.State().splitSource.empty());
  // The events do not own the mime data, so it is deleted only after both are sent.
  delete data;
}

void Form1Test::dropsAreTakenOnlyAsCopies_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<Qt::DropActions>("offered");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<Qt::DropAction>("proposed");
  QTest::addColumn<bool>("taken");
  // Shift is how a user asks for a move; the dragging program then proposes it.
  const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
  // Shift makes the proposed action a move; the window still takes the drop, but only as a copy.
  QTest::newRow("move proposed on the panel") << "Picture1" << copyOrMove
      << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::MoveAction << true;
  QTest::newRow("move proposed on Label4") << "Label4" << copyOrMove
      << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::MoveAction << true;
  // With Alt and copy or link offered, Qt proposes a link, which is likewise taken as a copy.
  QTest::newRow("link proposed on Label5") << "Label5" << (Qt::CopyAction | Qt::LinkAction)
      << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::LinkAction << true;
  QTest::newRow("copy proposed") << "Picture1" << copyOrMove
      << Qt::KeyboardModifiers(Qt::NoModifier) << Qt::CopyAction << true;
  // When copy is not offered the drop is refused, whatever is proposed.
  QTest::newRow("only move offered") << "Picture1" << Qt::DropActions(Qt::MoveAction)
      << Qt::KeyboardModifiers(Qt::NoModifier) << Qt::MoveAction << false;
  QTest::newRow("only move or link offered") << "Label4" << (Qt::MoveAction | Qt::LinkAction)
      << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::LinkAction << false;
}

void Form1Test::dropsAreTakenOnlyAsCopies() {
  QFETCH(QString, target);
  QFETCH(Qt::DropActions, offered);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(Qt::DropAction, proposed);
  QFETCH(bool, taken);
  UiFixture fx;
  WriteBytes(fx.Work() / "movie.avi", {1, 2, 3});
  auto& form = fx.Load();
  // The target column names the widget that gets the events: the panel or either label.
  auto* widget = form.findChild<QWidget*>(target);
  QVERIFY(widget != nullptr);
  auto* source = form.findChild<QLabel*>("Label4");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(fx.Work() / "movie.avi"))});

  // Enter, move and drop, as Qt delivers them to the widget under the pointer.
  QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, modifiers);
  // Confirms that the row sets up the proposal it names before the window sees the event.
  QCOMPARE(enter.proposedAction(), proposed);
  QApplication::sendEvent(widget, &enter);
  // Enter, move and drop must agree: taken on every event or refused on every event.
  QCOMPARE(enter.isAccepted(), taken);
  QDragMoveEvent move(QPoint(6, 6), offered, &data, Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &move);
  QCOMPARE(move.isAccepted(), taken);
  QDropEvent drop(QPointF(6, 6), offered, &data, Qt::LeftButton, modifiers);
  QCOMPARE(drop.proposedAction(), proposed);
  QApplication::sendEvent(widget, &drop);
  QCOMPARE(drop.isAccepted(), taken);
  if (taken) {
    // A taken drop has its action changed to copy on each event, which tells the dragging side to
    // keep its file.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QCOMPARE(source->text(), Q(fx.Work() / "movie.avi"));
  } else {
    QCOMPARE(source->text(), QString(text::kSourcePrompt));
  }
  // No path through a drop may show a message.
  QVERIFY(fx.Messages().empty());
}

void Form1Test::theSaveButtonWantsASourceFirst() {
  UiFixture fx;
  auto& form = fx.Load();
  // With no source, Command2 gives an Information message and opens no dialog.
  ClickNamed(&form, "Command2");
  QVERIFY(form.DestinationDialog() == nullptr);
  QCOMPARE(fx.MessageTexts(), QStringList{"请先选择要分割的文件。"});
  QCOMPARE(fx.Messages()[0].icon, Icon::Information);
  // any.bin is never written; a chosen source is all the dialog needs.
  DropSource(fx, fx.Work() / "any.bin");
  ClickNamed(&form, "Command2");
  QVERIFY(form.DestinationDialog() != nullptr && form.DestinationDialog()->isVisible());
  // Opening the dialog adds no message after the first one.
  QCOMPARE(fx.Messages().size(), std::size_t{1});
}

void Form1Test::joinPanelButtonsWorkOnTheList() {
  UiFixture fx;
  // Three one-byte files for a free join.
  for (const char* name : {"a", "b", "c"}) WriteBytes(fx.Work() / name, {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command5");
  QVERIFY(form.SourcePicker() != nullptr && form.SourcePicker()->isVisible());
  // The Command5 click above opened the picker, so a is picked at once; AddFreeEntries clicks
  // Command5 again for each further file.
  PickInPicker(form, "a");
  AddFreeEntries(form, {"b", "c"});
  QListView* list = JoinList(&form);
  QCOMPARE(trelvo::testing::Rows(list).size(), 3);
  // In a free join the rows show full paths, unlike the piece names in a series list, so the row
  // is found by its path.
  trelvo::testing::ClickRow(list, Q(fx.Work() / "c"));
  QCOMPARE(list->currentIndex().row(), 2);
  QVERIFY(Button(&form, "Command6")->isEnabled() && Button(&form, "Command7")->isEnabled());
  // Command6 moves c from row 2 to row 1 in both the shared join list and the view.
  ClickNamed(&form, "Command6");
  QCOMPARE(fx.State().joinList.Path(1), fx.Work() / "c");
  QCOMPARE(trelvo::testing::Rows(list).at(1), Q(fx.Work() / "c"));
  ClickNamed(&form, "Command9");  // removes the selected c
  QCOMPARE(fx.State().joinList.Paths(), (std::vector<std::string>{fx.Work() / "a", fx.Work() / "b"}));
  QCOMPARE(Caption(&form, "Label6"), QString("列表内共有2个文件："));

  ClickNamed(&form, "Command8");
  QPointer<trelvo::ui::FrmSaveFile> saver = form.DestinationDialog();
  QVERIFY(saver != nullptr && saver->isVisible());
  ClickNamed(saver, "Command2");  // cancelled
  ClickNamed(&form, "Command9", Qt::MiddleButton);  // neither removes nor clears
  QCOMPARE(trelvo::testing::Rows(list).size(), 2);
  // A right click on Command9 clears the whole list, while a left click removes only the selected
  // row.
  ClickNamed(&form, "Command9", Qt::RightButton);
  QCOMPARE(trelvo::testing::Rows(list).size(), 0);
  QVERIFY(fx.State().joinList.Empty());
  // An empty list has its own caption instead of a count.
  QCOMPARE(Caption(&form, "Label6"), QString("列表内现在没有文件"));
  ClickNamed(&form, "Command8");  // empty list: nothing opens
  // A dialog left over from the cancelled save may still exist, so only its not being visible is
  // required.
  QVERIFY(form.DestinationDialog() == nullptr || !form.DestinationDialog()->isVisible());
}

void Form1Test::clickingTheSelectedEntryInAFreeJoinEnablesTheMoveButtons() {
  UiFixture fx;
  for (const char* name : {"a", "b"}) WriteBytes(fx.Work() / name, {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  AddFreeEntries(form, {"a", "b"});
  // Leaving by the options tab and coming back by the join tab sets SeriesJoin, and the list keeps
  // both files.
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Command(2)");  // series mode
  QListView* list = JoinList(&form);
  trelvo::testing::ClickRow(list, Q(fx.Work() / "b"));
  QCOMPARE(list->currentIndex().row(), 1);
  // In the series mode a selected row leaves the move buttons off.
  QVERIFY(!Button(&form, "Command6")->isEnabled());
  ClickNamed(&form, "Command5");  // free mode while its picker is open
  // The row is already current, so the selection does not change; the click alone must turn both
  // move buttons on.
  trelvo::testing::ClickRow(list, Q(fx.Work() / "b"));  // already selected
  QVERIFY(Button(&form, "Command6")->isEnabled() && Button(&form, "Command7")->isEnabled());
}

void Form1Test::aSplitAndAJoinRunFromTheWindow() {
  UiFixture fx;
  SavedOptions(fx, {1, 1, 0, 0, 1, 0});  // with the batch file
  const Bytes data = trelvo::testing::RandomBytes(150000, 9);
  WriteBytes(fx.Work() / "movie.avi", data);
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  DropSource(fx, fx.Work() / "movie.avi");
  ClickNamed(&form, "Combo1");
  for (int i = 0; i <= 5; ++i) trelvo::testing::Press(Qt::Key_Down);  // "记事本64K   (64,000)"
  // The count question is on here and answered Yes: 150000 bytes at 64000 a piece give 64000,
  // 64000 and 22000, so three files.
  fx.Answer(Answer::Yes);
  ClickNamed(&form, "Command3");
  QCOMPARE(fx.MessageTexts(), QStringList{"所选择之文件将被分割为   \r3个文件，是否继续？"});
  QCOMPARE(ReadBytes(fx.Work() / "movie.avi.001").size(), std::size_t{64000});
  // The batch file lies beside the pieces because the second options field is set.
  QVERIFY(trelvo::testing::Exists(fx.Work() / "movie.avi.bat"));
  QVERIFY(fx.State().splitDone);
  // The big counter shows the number of pieces.
  QCOMPARE(Caption(&form, "LabelPercent(3)"), QString("3"));

  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  // Picking the first piece lists all three pieces of the series.
  PickInPicker(form, "movie.avi.001");
  QCOMPARE(trelvo::testing::Rows(JoinList(&form)).size(), 3);
  ClickNamed(&form, "Command8");
  trelvo::ui::FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver != nullptr);
  auto* folder = Named<QLineEdit>(saver, "Text2");
  // A real click focuses the folder box; select all, Backspace and typing then replace its text
  // with the program folder.
  trelvo::testing::RealClick(folder);
  trelvo::testing::Press(Qt::Key_A, Qt::ControlModifier);
  trelvo::testing::Press(Qt::Key_Backspace);
  trelvo::testing::Type(Q(fx.AppDir().Path()));
  ClickNamed(saver, "Command1");
  // The join writes movie.avi into the chosen folder, byte for byte the original.
  QCOMPARE(ReadBytes(fx.AppDir() / "movie.avi"), data);
  QCOMPARE(Caption(&form, "Label6"), QString("合并成功！"));
  // A successful join empties the list.
  QCOMPARE(trelvo::testing::Rows(JoinList(&form)).size(), 0);
}

void Form1Test::aSecondOperationIsRefusedWhileOneRuns() {
  UiFixture fx;
  WithoutCountQuestion(fx);
  auto& form = fx.Load();
  WriteBytes(fx.Work() / "src.bin", trelvo::testing::RandomBytes(5000));
  DropSource(fx, fx.Work() / "src.bin");
  ClickNamed(&form, "Combo1");
  trelvo::testing::Type("1");
  bool sawRunning = false;
  // Starts true, so only a refusal clears it.
  bool dropTaken = true;
  // Arrives while the split processes pending events.
  QTimer::singleShot(0, &form, [&] {
    sawRunning = form.OperationRunning();
    // A drop, the Command1 button and a second start are tried while the split runs, and each must
    // be ignored.
    dropTaken = DropFiles(Named(&form, "Label4"), {"/elsewhere/x"});
    ClickNamed(&form, "Command1");
    ClickNamed(&form, "Command3");
  });
  // Returns only once the split is over, as the checks after it show.
  ClickNamed(&form, "Command3");
  QVERIFY(sawRunning);
  QVERIFY(!dropTaken);
  // The Command1 click opened no source picker.
  QVERIFY(form.SourcePicker() == nullptr);
  QCOMPARE(Caption(&form, "Label4"), Q(fx.Work() / "src.bin"));
  QCOMPARE(fx.State().mode, Mode::Split);
  QVERIFY(Shown(&form, "Picture1"));
  // Nothing ended the program or unloaded the window.
  QCOMPARE(fx.EndProgramCalls(), 0);
  QVERIFY(!form.IsUnloaded());
  QVERIFY(!form.OperationRunning());
  // 5000 bytes at 1 KB give four pieces of 1024 bytes and a fifth of 5000 − 4096 = 904 bytes.
  QCOMPARE(ReadBytes(fx.Work() / "src.bin.005").size(), std::size_t{5000 - 4096});
}

// The tabs switch panels while a split runs; the split goes on and its
// panel keeps what it shows (no reset of a split that finished before), and
// the options it reads stay as they were when it started.
void Form1Test::tabsSwitchPanelsWhileASplitRuns() {
  UiFixture fx;
  WithoutCountQuestion(fx);
  auto& form = fx.Load();
  WriteBytes(fx.Work() / "small.bin", trelvo::testing::RandomBytes(3000));
  DropSource(fx, fx.Work() / "small.bin");
  ClickNamed(&form, "Combo1");
  trelvo::testing::Type("1");
  // The first, 3000-byte split finishes and leaves splitDone set.
  ClickNamed(&form, "Command3");
  QVERIFY(fx.State().splitDone);  // a reset is due at the next join tab

  // Long enough to be caught midway (as in the close test below), then
  // split at the same typed size.
  const Bytes source = trelvo::testing::RandomBytes(4 << 20);
  WriteBytes(fx.Work() / "src.bin", source);
  DropSource(fx, fx.Work() / "src.bin");
  // What the window showed midway, saved so it can be checked after the split returns.
  struct Seen {
    bool running = false;
    bool joinPanel = false;
    bool optionsPanel = false;
    bool splitPanel = false;
    Mode mode = Mode::None;
  } seen;
  bool clicked = false;
  QTimer midway;
  // Fires on each pass of the event loop but acts only once, after the third piece exists.
  QObject::connect(&midway, &QTimer::timeout, &form, [&] {
    if (clicked || !trelvo::testing::Exists(fx.Work() / "src.bin.003")) return;
    clicked = true;
    seen.running = form.OperationRunning();
    ClickNamed(&form, "Command(3)");
    seen.optionsPanel = Shown(&form, "Picture3") && !Shown(&form, "Picture1");
    ClickNamed(&form, "Check4");  // delete the source after the split: refused
    ClickNamed(&form, "Command(2)");
    seen.joinPanel = Shown(&form, "Picture2") && !Shown(&form, "Picture3");
    // The join tab sets SeriesJoin even while the split runs, and the split panel is no longer
    // shown.
    seen.mode = fx.State().mode;
    seen.splitPanel = Shown(&form, "Picture1");
  });
  midway.start(0);
  ClickNamed(&form, "Command3");
  midway.stop();
  QVERIFY(clicked && seen.running);
  QVERIFY(seen.optionsPanel);
  QVERIFY(seen.joinPanel && !seen.splitPanel);
  QCOMPARE(seen.mode, Mode::SeriesJoin);
  // The Check4 click during the split left the box at 0, and no message said so.
  QCOMPARE(CheckValue(&form, 4), 0);
  QVERIFY(fx.Messages().empty());

  // The split went on to its end, the source kept.
  QVERIFY(!form.OperationRunning());
  QVERIFY(Shown(&form, "Picture2"));
  // There is a 4096th piece but no 4097th, so the split reached its end.
  QVERIFY(trelvo::testing::Exists(fx.Work() / "src.bin.4096"));
  QVERIFY(!trelvo::testing::Exists(fx.Work() / "src.bin.4097"));
  Bytes joined;
  for (int k = 1; k <= 4096; ++k) {
    // Piece names come from Series::PieceName instead of being formatted here.
    const Bytes piece = ReadBytes(fx.Work() / trelvo::Series({}, "src.bin").PieceName(k));
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  // The pieces, joined in order, give back the source exactly.
  QVERIFY(joined == source);
  // Check4 stayed 0, so the source was kept.
  QCOMPARE(ReadBytes(fx.Work() / "src.bin"), source);
  QVERIFY(fx.State().splitDone);

  // Its panel shows this split, finished; the next join tab resets it.
  ClickNamed(&form, "Command(1)");
  // Switching tabs midway did not reset the split panel: it shows the second split's source, its
  // finished caption and 4096.
  QCOMPARE(Caption(&form, "Label4"), Q(fx.Work() / "src.bin"));
  QCOMPARE(Caption(&form, "LabelPercent(2)"), QString("分割完毕！"));
  QVERIFY(ShownOnItsPanel(&form, "LabelPercent(2)"));
  QVERIFY(!ShownOnItsPanel(&form, "LabelPercent(1)"));
  QCOMPARE(Caption(&form, "LabelPercent(3)"), QString("4096"));
  // splitDone is set, so this join tab resets the split panel.
  ClickNamed(&form, "Command(2)");
  QCOMPARE(Caption(&form, "Label4"), QString(text::kSourcePrompt));
  QVERIFY(!fx.State().splitDone);
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Check4");  // with nothing running, a click sets it
  QCOMPARE(CheckValue(&form, 4), 1);
}

// The close box during a split stops it at its next step: its pieces go,
// an older series of the name stays whole, the options are written and the
// program ends, as a close when idle does.
void Form1Test::aCloseDuringASplitStopsItAndEndsTheProgram() {
  UiFixture fx;
  WithoutCountQuestion(fx);
  auto& form = fx.Load();
  // Long enough to be caught midway: the window takes input every few
  // dozen milliseconds, not after every piece.
  const Bytes source = trelvo::testing::RandomBytes(4 << 20);
  WriteBytes(fx.Work() / "src.bin", source);
  const std::vector<std::string> older = {"src.bin.001", "src.bin.002", "src.bin.003",
                                          "src.bin.crc", "src.bin.sfv"};
  // An older series with the same names, seven 'o' bytes per file; the stopped split must leave
  // each of these files as it was.
  for (const auto& name : older) WriteBytes(fx.Work() / name, Bytes(7, 'o'));
  DropSource(fx, fx.Work() / "src.bin");
  ClickNamed(&form, "Combo1");
  trelvo::testing::Type("1");
  // Runs while the split processes pending events; closes once it is midway.
  QTimer midway;
  QObject::connect(&midway, &QTimer::timeout, &form, [&] {
    // New pieces appear in the series' staging folder, so the timer looks for the third piece
    // there.
    const trelvo::Series series(fx.Work().Path(), "src.bin");
    if (trelvo::testing::Exists(series.StagingFolder() + "src.bin.003")) form.close();
  });
  midway.start(0);
  ClickNamed(&form, "Command3");
  midway.stop();
  // The click returns after the stopped split, with the window unloaded and the program ended
  // once.
  QVERIFY(form.IsUnloaded());
  QCOMPARE(fx.EndProgramCalls(), 1);
  QVERIFY(!form.OperationRunning());
  // The options are written as they were loaded, as on an idle close.
  QCOMPARE(ReadBytes(fx.AppDir() / "Trelvo.Opx"), OptionBytes({0, 0, 0, 0, 1, 0}));
  std::vector<std::string> after = older;
  after.insert(after.begin(), "src.bin");
  // Only the source and the five older files remain: no staging folder and no new pieces.
  QCOMPARE(trelvo::testing::ListFolder(fx.Work().Path()), after);
  for (const auto& name : older) QCOMPARE(ReadBytes(fx.Work() / name), Bytes(7, 'o'));
  QCOMPARE(ReadBytes(fx.Work() / "src.bin"), source);
}

// Pieces of a series moved with 上移 cannot give its recorded CRC-32: with
// 校验 on, the join asks first; No leaves everything, Yes joins unverified.
void Form1Test::aReorderedSeriesIsJoinedUnverifiedOnlyWhenTheUserSaysSo() {
  UiFixture fx;
  WithoutCountQuestion(fx);  // 校验 on
  // 2500 bytes at 1 KB give pieces of 1024, 1024 and 452 bytes.
  const Bytes data = trelvo::testing::RandomBytes(2500, 4);
  WriteBytes(fx.Work() / "movie.avi", data);
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  DropSource(fx, fx.Work() / "movie.avi");
  ClickNamed(&form, "Combo1");
  trelvo::testing::Type("1");
  ClickNamed(&form, "Command3");
  // With 校验 on the split writes movie.avi.crc beside the pieces.
  QVERIFY(trelvo::testing::Exists(fx.Work() / "movie.avi.crc"));
  trelvo::testing::RemoveFile(fx.Work() / "movie.avi");  // no overwrite question

  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  PickInPicker(form, "movie.avi.001");
  // The move buttons come on in the free mode, with its picker open.
  ClickNamed(&form, "Command5");
  QListView* list = JoinList(&form);
  // This list shows piece names, so the row is found by its name.
  trelvo::testing::ClickRow(list, "movie.avi.002");
  // The picker that Command5 opened is cancelled; the free mode and the move buttons stay.
  ClickNamed(form.SourcePicker(), "Command2");  // cancelled
  ClickNamed(&form, "Command6");
  const QStringList reordered = {"movie.avi.002", "movie.avi.001", "movie.avi.003"};
  // Command6 moved .002 above .001.
  QCOMPARE(trelvo::testing::Rows(list), reordered);
  const QString caption = Caption(&form, "Label6");

  fx.Answer(Answer::No);
  ClickNamed(&form, "Command8");
  ClickNamed(form.DestinationDialog(), "Command1");
  // One question, naming the changed order and the .crc file without calling the pieces damaged.
  QCOMPARE(fx.Messages().size(), std::size_t{1});
  const trelvo::ui::MessageRequest asked = fx.Messages()[0];
  QVERIFY2(asked.text.contains("顺序与分割时不同") && asked.text.contains("movie.avi.crc"),
           qPrintable(asked.text));
  QVERIFY2(!asked.text.contains("损坏"), qPrintable(asked.text));
  QCOMPARE(asked.buttons, Buttons::YesNo);
  QCOMPARE(asked.icon, Icon::Question);
  // After No nothing is written, and the list and its caption stay as they were.
  QVERIFY(!trelvo::testing::Exists(fx.Work() / "movie.avi"));
  QCOMPARE(trelvo::testing::Rows(list), reordered);
  QCOMPARE(Caption(&form, "Label6"), caption);
  QVERIFY(!form.OperationRunning());

  fx.Answer(Answer::Yes);
  ClickNamed(&form, "Command8");
  ClickNamed(form.DestinationDialog(), "Command1");
  // Yes needs the same question asked again, and then the join runs.
  QCOMPARE(fx.Messages().size(), std::size_t{2});
  QCOMPARE(fx.Messages()[1].text, asked.text);
  // The output follows the list order: bytes 1024 to 2047 from .002, then 0 to 1023 from .001,
  // then the last 452 bytes from .003.
  Bytes expected(data.begin() + 1024, data.begin() + 2048);
  expected.insert(expected.end(), data.begin(), data.begin() + 1024);
  expected.insert(expected.end(), data.begin() + 2048, data.end());
  QVERIFY(ReadBytes(fx.Work() / "movie.avi") == expected);
  // Even unverified, the join reports success.
  QCOMPARE(Caption(&form, "Label6"), QString("合并成功！"));
}

// Whether any pixel of `row` of the picture is close to `colour`.
bool RowHas(const QImage& image, int row, const QColor& colour) {
  // A pixel counts as close when the three channel differences add up to less than 60: (200, 200,
  // 240) against (192, 192, 255) gives 8 + 8 + 15 = 31.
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
  WithoutCountQuestion(fx);
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  // Converts the designed sizes, given in twips, to pixels at the window's logical DPI.
  const trelvo::ui::Twips tw(form.logicalDpiX());
  auto* source = Named<trelvo::ui::PathLabel>(&form, "Label4");

  // Every control without a face of its own shows the window's Song face.
  const QString face = QFontInfo(source->font()).family();
  for (const char* name : {"Command1", "Command2", "Command4", "Command5", "Command6", "Command7",
                           "Command9", "Command3", "Command8"}) {
    QCOMPARE(QFontInfo(Button(&form, name)->font()).family(), face);
  }

  // A long source path keeps its file name in sight and shows whole as a tooltip.
  const QString deep = "/home/user/" + QString("a_rather_long_folder_name/").repeated(6) +
                       "the_file_that_is_split.bin";
  // The label keeps the full path as its text, whatever it shows.
  QVERIFY(DropFiles(source, {deep}));
  QCOMPARE(source->text(), deep);
  // The label keeps its designed size of 5055 × 495 twips however long the path.
  QCOMPARE(source->size(), tw.Rect(120, 360, 5055, 495).size());
  const QString shown = source->ShownText();
  // The shown text is shortened with an ellipsis and ends with the file name.
  QVERIFY2(shown.contains(QChar(0x2026)) && shown.endsWith("the_file_that_is_split.bin"), qPrintable(shown));
  // A tooltip event makes the label offer the full path as its tooltip.
  QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), source->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(source, &tip);
  QCOMPARE(source->toolTip(), deep);
  QVERIFY(DropFiles(source, {"/home/user/short.bin"}));
  QCOMPARE(source->ShownText(), QString("/home/user/short.bin"));
  QApplication::sendEvent(source, &tip);
  // A path that fits is shown whole, and the tooltip is cleared.
  QVERIFY(source->toolTip().isEmpty());

  // The big piece counter's digits stay inside its box, top and bottom:
  // 1234 pieces of one byte each.
  WriteBytes(fx.Work() / "many.bin", trelvo::testing::RandomBytes(1234));
  DropSource(fx, fx.Work() / "many.bin");
  ClickNamed(&form, "Combo1");
  // 0.001 KB is 1.024 bytes, which rounds to one-byte pieces, so 1234 bytes make 1234 pieces.
  trelvo::testing::Type("0.001");
  ClickNamed(&form, "Command3");
  QVERIFY(trelvo::testing::Exists(fx.Work() / "many.bin.1234"));
  auto* counter = Named<QLabel>(&form, "LabelPercent(3)");
  QCOMPARE(counter->text(), QString("1234"));
  const QImage digitsImage = counter->grab().toImage();
  // The digits' colour, the same as kStart.
  const QColor digits(192, 192, 255);
  // No digit pixel in the top or bottom row means the digits fit inside the box; at least one
  // pixel in between means they were drawn.
  QVERIFY(!RowHas(digitsImage, 0, digits));
  QVERIFY(!RowHas(digitsImage, digitsImage.height() - 1, digits));
  bool drawn = false;
  for (int y = 0; y < digitsImage.height(); ++y) drawn = drawn || RowHas(digitsImage, y, digits);
  QVERIFY(drawn);

  // An underscore in the join list is drawn: a_b does not look like a b.
  QDir().mkpath(Q(fx.Work() / "names"));
  // Two names that differ only in an underscore against a blank.
  WriteBytes(fx.Work() / "names/a_b", {1});
  WriteBytes(fx.Work() / "names/a b", {1});
  QDir::setCurrent(Q(fx.Work() / "names"));
  ClickNamed(&form, "Command(2)");
  AddFreeEntries(form, {"a_b", "a b"});
  // The list lays out its rows only once pending events run, so the grab below shows them.
  QCoreApplication::processEvents();  // the list lays out its rows
  QListView* list = JoinList(&form);
  const QImage rows = list->viewport()->grab().toImage();
  const QRect first = trelvo::testing::RowRect(list, 0);
  const QRect second = trelvo::testing::RowRect(list, 1);
  // Compares the first row's image with an area of the same size at the top of the second row;
  // equal images would mean the underscore was not drawn.
  QVERIFY(rows.copy(first) != rows.copy(QRect(second.topLeft(), first.size())));
}

// QTEST_MAIN builds the application object and runs every private slot; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
