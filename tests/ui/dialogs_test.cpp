/*
 * Drives the main form's file picker (FrmSelectFile) and save dialog (FrmSaveFile) through their
 * named widgets, using the fixture's clicks, double-clicks and key presses, then checks captions,
 * the form's state, recorded messages and the files written. Each test builds a UiFixture, writes
 * files into its work folder, sets the process's current folder where the picker opens, loads the
 * form and opens a dialog with the form's buttons. The fixture records message boxes and answers
 * questions with the reply set beforehand through fx.Answer. init runs before every test and
 * resets the current folder, so a folder set by one test does not carry over to the next.
 */
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include "core/series.h"
#include "core/piece_names.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/file_lists.h"
#include "ui/frm_save_file.h"
#include "ui/frm_select_file.h"

using trelvo::Answer;
using trelvo::Mode;
using trelvo::testing::ClickNamed;
using trelvo::testing::ClickRow;
using trelvo::testing::DoubleClickRow;
using trelvo::testing::Exists;
using trelvo::testing::Named;
using trelvo::testing::ReadBytes;
using trelvo::testing::UiFixture;
using trelvo::testing::WriteBytes;
using trelvo::ui::DirList;
using trelvo::ui::DriveList;
using trelvo::ui::FileList;
using trelvo::ui::Form1;
using trelvo::ui::FrmSaveFile;
using trelvo::ui::FrmSelectFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

// fromStdString reads the bytes as UTF-8, matching the UTF-8 paths of the test support.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A folder path as the folder list shows it: without a trailing separator.
QString Shown(const trelvo::testing::TempFolder& folder) {
  QString path = Q(folder.Path());
  // Drops the separator that TempFolder::Path always ends in.
  path.chop(1);
  return path;
}

// Delivers pending deleteLater requests, so a dialog closed that way is really destroyed before a
// QPointer or SourcePicker() is checked.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QString Caption(Form1& form, const char* name) { return Named<QLabel>(&form, name)->text(); }
QListView* JoinList(Form1& form) { return Named<QListView>(&form, "List1"); }
QLineEdit* Box(QWidget* dialog, const char* name) { return Named<QLineEdit>(dialog, name); }
DirList* Folders(QWidget* dialog) { return Named<DirList>(dialog, "Dir1"); }
FileList* Files(QWidget* picker) { return Named<FileList>(picker, "File1"); }
QPushButton* Ok(QWidget* dialog) { return Named<QPushButton>(dialog, "Command1"); }

// Compares trimmed text, so padding around a row's text does not stop the match; nullptr when no
// row matches.
QListWidgetItem* Item(QListWidget* list, const QString& text) {
  for (int i = 0; i < trelvo::testing::Rows(list).size(); ++i) {
    if (list->item(i)->text().trimmed() == text) return list->item(i);
  }
  return nullptr;
}

// Ctrl+A then Backspace empties the box as a user would, so the widget's own edit handling runs;
// an empty `text` leaves the box empty.
void Retype(QLineEdit* edit, const QString& text) {
  trelvo::testing::RealClick(edit);
  trelvo::testing::Press(Qt::Key_A, Qt::ControlModifier);
  trelvo::testing::Press(Qt::Key_Backspace);
  trelvo::testing::Type(text);
}

// The entry of a drop-down list chosen as from the keyboard: the list
// opened, the entry marked with the arrow keys, Enter.
void Choose(QComboBox* combo, const QString& text) {
  // findText gives -1 for a missing entry, which fails the test with the entry's text.
  const int row = combo->findText(text);
  QVERIFY2(row >= 0, qPrintable(text));
  trelvo::testing::RealClick(combo);
  QAbstractItemView* view = combo->view();
  QVERIFY(view->isVisible());
  QCOMPARE(QApplication::focusWidget(), view);
  // Bounded by the entry count, so arrow keys that do not move the mark cannot loop forever; the
  // check after the loop reports that case.
  for (int step = 0; step < combo->count() && view->currentIndex().row() != row; ++step) {
    trelvo::testing::Press(view->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
  }
  QCOMPARE(view->currentIndex().row(), row);
  trelvo::testing::Press(Qt::Key_Return);
  QVERIFY(!view->isVisible());
}

// The open picker's file, double-clicked.
void Pick(Form1& form, const QString& name) {
  // SourcePicker() is null when no picker is open.
  QVERIFY(form.SourcePicker() != nullptr);
  DoubleClickRow(Files(form.SourcePicker()), name);
}

// A series loaded through 合并*.001 from the picker, which opens on the
// process's current folder; the join panel is in front afterwards.
void LoadSeries(Form1& form, const QString& firstPiece) {
  // The tab button is clicked only while it is shown.
  if (Named(&form, "Command(2)")->isVisible()) ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  Pick(form, firstPiece);
}

// A free join's entry added through 任意合并 and the picker.
void AddFreeEntry(Form1& form, const QString& name) {
  if (Named(&form, "Command(2)")->isVisible()) ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command5");
  Pick(form, name);
}

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QDir::setCurrent(QDir::tempPath()); }

  void pathsInAFolderGetOneSeparator_data();
  void pathsInAFolderGetOneSeparator();
  void aChosenFileAndOkSetTheSourceAndItsFolder();
  void aDoubleClickWhileSplittingSetsTheSourceAndCloses();
  void changingFolderOrDriveDisablesOk();
  void theFileListWorksWithTheArrowKeys();
  void theFolderListAndTextBoxesWorkFromTheKeyboard();
  void underscoresShowInTheFileList();
  void anUnreadableVolumeSendsTheListBack();
  void closingWithoutOkSwitchesTheJoinMode_data();
  void closingWithoutOkSwitchesTheJoinMode();
  void anotherJoinButtonReplacesAnOpenPicker();
  void okFollowsTheModeAtTheMomentItIsPressed();
  void aFailureBehindOkIsReported();
  void theDialogProposesTheSeriesFolderAndName();
  void aFreeListProposesItsFirstFile();
  void aSeriesIsProposedAsSuchWhateverTheMode();
  void aFreeListInTheSeriesModeProposesItsFirstFile();
  void folderProblemsAreNamedAsSuch();
  void theOverwriteQuestionDecides();
  void okWhileASeriesLoadsDoesNothingButRefuse();
  void whenBothProposalsFailTheCurrentFolderIsOffered();
  void aSplitWithItsBatchFileFromTheWidgets();
  void aSeriesJoinFromTheWidgets();
  void aReorderedFreeJoinFromTheWidgets();
};

// How the picker makes a file's path and folder of the folder shown: a root
// already ends in the separator and gets no second one.
void DialogsTest::pathsInAFolderGetOneSeparator_data() {
  // One separator as a string. For example folder s+"x"+s with name "b" must give s+"x"+s+"b" with
  // no doubled separator, and an empty name gives the folder itself ending in one separator.
  const QString s{QChar(trelvo::platform::kSeparator)};
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("path");
  QTest::newRow("file in the root") << s << "a.txt" << s + "a.txt";
  QTest::newRow("file in a folder") << s + "x" << "b" << s + "x" + s + "b";
  QTest::newRow("folder given with separator") << s + "x" + s << "b" << s + "x" + s + "b";
  QTest::newRow("the root itself") << s << "" << s;
  QTest::newRow("a folder itself") << s + "x" << "" << s + "x" + s;
}

void DialogsTest::pathsInAFolderGetOneSeparator() {
  QFETCH(QString, folder);
  QFETCH(QString, name);
  QFETCH(QString, path);
  QCOMPARE(trelvo::ui::JoinPath(folder, name), path);
}

// A single click fills the path box and enables OK; OK then sets both captions and the state's
// split source and folder.
void DialogsTest::aChosenFileAndOkSetTheSourceAndItsFolder() {
  UiFixture fx;
  WriteBytes(fx.Work() / "b.txt", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  FrmSelectFile* picker = form.SourcePicker();
  QVERIFY(picker != nullptr);
  QCOMPARE(picker->windowTitle(), QString("请选择要切割的文件( *.* )"));
  // OK stays disabled until a file is chosen.
  QVERIFY(!Ok(picker)->isEnabled());
  ClickRow(Files(picker), "b.txt");
  QCOMPARE(Box(picker, "Text1")->text(), Q(fx.Work() / "b.txt"));
  QVERIFY(Ok(picker)->isEnabled());
  ClickNamed(picker, "Command1");
  QCOMPARE(Caption(form, "Label4"), Q(fx.Work() / "b.txt"));
  // The folder caption keeps the trailing separator, as TempFolder::Path has it.
  QCOMPARE(Caption(form, "Label5"), Q(fx.Work().Path()));
  QCOMPARE(fx.State().splitSource, fx.Work() / "b.txt");
  QCOMPARE(fx.State().splitFolder, fx.Work().Path());
}

void DialogsTest::aDoubleClickWhileSplittingSetsTheSourceAndCloses() {
  UiFixture fx;
  // A name that starts with a dot and holds non-ASCII characters checks that hidden files are
  // listed and UTF-8 names survive the round trip.
  WriteBytes(fx.Work() / ".hidden 文件.bin", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  // A QPointer stays valid to check, and reads null if the picker is deleted.
  QPointer<FrmSelectFile> picker = form.SourcePicker();
  QCOMPARE(Folders(picker)->Path(), Shown(fx.Work()));
  DoubleClickRow(Files(picker), ".hidden 文件.bin");
  QCOMPARE(Caption(form, "Label4"), Q(fx.Work() / ".hidden 文件.bin"));
  QCOMPARE(Caption(form, "Label5"), Q(fx.Work().Path()));
  QCOMPARE(fx.State().mode, Mode::Split);
  // A double click alone closes the picker, with no OK.
  QVERIFY(!picker->isVisible());
}

void DialogsTest::changingFolderOrDriveDisablesOk() {
  UiFixture fx;
  QDir().mkpath(Q(fx.Work() / "sub"));
  WriteBytes(fx.Work() / "a", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  FrmSelectFile* picker = form.SourcePicker();
  ClickRow(Files(picker), "a");
  QVERIFY(Ok(picker)->isEnabled());
  // Opening a folder puts the folder itself into the path box, and OK is disabled because no file
  // is chosen.
  DoubleClickRow(Folders(picker), "sub");
  QCOMPARE(Folders(picker)->Path(), Q(fx.Work() / "sub"));
  QCOMPARE(Box(picker, "Text1")->text(), Q(fx.Work() / "sub"));
  QVERIFY(!Ok(picker)->isEnabled());
  // section('/', -1) is the work folder's last component, the row the folder list shows for the
  // folder above "sub".
  DoubleClickRow(Folders(picker), Shown(fx.Work()).section('/', -1));  // back up one level
  ClickRow(Files(picker), "a");
  QVERIFY(Ok(picker)->isEnabled());
  // Choosing the root drive moves the folder list and the path box there and disables OK again.
  Choose(Named<DriveList>(picker, "Drive1"), "/");
  QCOMPARE(Folders(picker)->Path(), QString("/"));
  QCOMPARE(Box(picker, "Text1")->text(), QString("/"));
  QVERIFY(!Ok(picker)->isEnabled());
}

void DialogsTest::theFileListWorksWithTheArrowKeys() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a", {1});
  WriteBytes(fx.Work() / "b", {2});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  FrmSelectFile* picker = form.SourcePicker();
  QLineEdit* path = Box(picker, "Text1");
  trelvo::testing::RealClick(path);
  // From the path box, two tabs reach the file list.
  trelvo::testing::Press(Qt::Key_Tab);  // to the folder list
  trelvo::testing::Press(Qt::Key_Tab);  // to the file list
  QCOMPARE(QApplication::focusWidget(), Files(picker));
  // No row is current yet, so the first Down marks the first file.
  trelvo::testing::Press(Qt::Key_Down);  // the first file, not the second
  QCOMPARE(path->text(), Q(fx.Work() / "a"));
  QVERIFY(Ok(picker)->isEnabled());
  trelvo::testing::Press(Qt::Key_Down);
  QCOMPARE(Files(picker)->currentItem()->text(), QString("b"));
  QCOMPARE(path->text(), Q(fx.Work() / "b"));
  QVERIFY(Ok(picker)->isEnabled());
  trelvo::testing::Press(Qt::Key_Up);
  QCOMPARE(path->text(), Q(fx.Work() / "a"));
  // The picker may be deleted or only hidden after Enter, so both are accepted once deletes are
  // flushed.
  trelvo::testing::Press(Qt::Key_Return);  // takes the chosen file, as a double click
  FlushDeletes();
  QVERIFY(form.SourcePicker() == nullptr || !form.SourcePicker()->isVisible());
  QCOMPARE(Caption(form, "Label4"), Q(fx.Work() / "a"));
}

// As in any file dialog: Enter on a marked folder opens it (a split's OK is
// then usable) and leaves the dialog open; Enter in a text box presses OK;
// Escape cancels.
void DialogsTest::theFolderListAndTextBoxesWorkFromTheKeyboard() {
  UiFixture fx;
  WriteBytes(fx.Work() / "clip.avi", {1, 2, 3});
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  Pick(form, "clip.avi");

  // Kept to check that Escape later leaves the source folder unchanged.
  const QString sourceFolder = Caption(form, "Label5");
  ClickNamed(&form, "Command2");
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver != nullptr);
  QVERIFY(!Ok(saver)->isEnabled());
  ClickRow(Folders(saver), "out");
  QCOMPARE(QApplication::focusWidget(), Folders(saver));
  QCOMPARE(Folders(saver)->Path(), Shown(fx.Work()));  // a click only marks it
  trelvo::testing::Press(Qt::Key_Return);
  QCOMPARE(Folders(saver)->Path(), Q(fx.Work() / "out"));
  QVERIFY(Ok(saver)->isEnabled());
  QVERIFY(saver->isVisible());
  // Up marks the row above "out", the entry for the work folder.
  trelvo::testing::Press(Qt::Key_Up);  // the folder above
  trelvo::testing::Press(Qt::Key_Enter);
  QCOMPARE(Folders(saver)->Path(), Shown(fx.Work()));
  QVERIFY(saver->isVisible());
  // Escape closes the dialog without changing the caption.
  trelvo::testing::Press(Qt::Key_Escape);
  FlushDeletes();
  QVERIFY(form.DestinationDialog() == nullptr || !form.DestinationDialog()->isVisible());
  QCOMPARE(Caption(form, "Label5"), sourceFolder);

  ClickNamed(&form, "Command2");
  saver = form.DestinationDialog();
  ClickRow(Folders(saver), "out");
  trelvo::testing::Press(Qt::Key_Return);
  // With a folder opened, Enter in the folder box presses OK.
  trelvo::testing::RealClick(Box(saver, "Text2"));
  trelvo::testing::Press(Qt::Key_Return);
  FlushDeletes();
  // The chosen folder is stored with a trailing separator.
  QCOMPARE(Caption(form, "Label5"), Q(fx.Work() / "out/"));
  QCOMPARE(fx.State().splitFolder, fx.Work() / "out/");
}

void DialogsTest::underscoresShowInTheFileList() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a b", {1});
  WriteBytes(fx.Work() / "a_b", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  QListWidget* files = Files(form.SourcePicker());
  // The rows must be laid out before their rectangles and pixels mean anything.
  QCoreApplication::processEvents();  // the list lays out its rows
  const QImage shown = files->viewport()->grab().toImage();
  const QRect blank = files->visualItemRect(Item(files, "a b"));
  const QRect underscore = files->visualItemRect(Item(files, "a_b"));
  // Compares the "a b" row with an area of the same size at the "a_b" row; the two differ only by
  // the underscore, so equal pixels would mean it is not drawn.
  QVERIFY(shown.copy(blank) != shown.copy(QRect(underscore.topLeft(), blank.size())));
}

void DialogsTest::anUnreadableVolumeSendsTheListBack() {
  UiFixture fx;
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command1");
  FrmSelectFile* picker = form.SourcePicker();
  auto* drives = Named<DriveList>(picker, "Drive1");
  const QString home = drives->Drive();
  // A path that does not exist, added as a drive entry.
  drives->addItem("/no-disk-in-this-drive");  // a drive without its disk
  Choose(drives, "/no-disk-in-this-drive");
  QCOMPARE(fx.MessageTexts(), QStringList{"软驱/光驱内没有盘！"});
  QCOMPARE(fx.Messages()[0].icon, trelvo::Icon::Exclamation);
  // After the exclamation message, the list goes back to the drive it had, and so does the folder
  // list.
  QCOMPARE(drives->Drive(), home);
  QCOMPARE(Folders(picker)->Path(), home);
}

void DialogsTest::closingWithoutOkSwitchesTheJoinMode_data() {
  QTest::addColumn<QString>("opener");  // Command1: split's 选择文件, Command4: 合并*.001, Command5: 任意合并
  QTest::addColumn<bool>("closeBox");
  QTest::addColumn<int>("mode");
  // Cancelling the series picker leaves the free-join mode and the free picker the series mode;
  // the split picker stays in the split mode.
  QTest::newRow("series, cancel") << "Command4" << false << int(Mode::FreeJoin);
  QTest::newRow("free, cancel") << "Command5" << false << int(Mode::SeriesJoin);
  QTest::newRow("split, cancel") << "Command1" << false << int(Mode::Split);
  QTest::newRow("series, close box") << "Command4" << true << int(Mode::FreeJoin);
  QTest::newRow("free, close box") << "Command5" << true << int(Mode::SeriesJoin);
}

void DialogsTest::closingWithoutOkSwitchesTheJoinMode() {
  QFETCH(QString, opener);
  QFETCH(bool, closeBox);
  QFETCH(int, mode);
  UiFixture fx;
  auto& form = fx.Load();
  // The join buttons sit behind the Command(2) tab; the split's button does not.
  if (opener != "Command1") ClickNamed(&form, "Command(2)");
  ClickNamed(&form, opener);
  FrmSelectFile* picker = form.SourcePicker();
  QVERIFY(picker != nullptr && picker->isVisible());
  if (closeBox) {
    // close() goes through the window's close path instead of the cancel button.
    picker->close();
  } else {
    ClickNamed(picker, "Command2");
  }
  QCOMPARE(int(fx.State().mode), mode);
}

void DialogsTest::anotherJoinButtonReplacesAnOpenPicker() {
  UiFixture fx;
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  // Held as a QPointer to see whether the first picker gets deleted.
  QPointer<FrmSelectFile> first = form.SourcePicker();
  QCOMPARE(first->windowTitle(), QString("选择要合并的文件( *.001 )"));
  QCOMPARE(Files(first)->Pattern(), QString("*.001"));
  // A second join button while a picker is open replaces it: the mode changes, a new picker opens
  // with its own title, and the old one is deleted once deletes are flushed.
  ClickNamed(&form, "Command5");
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  FrmSelectFile* second = form.SourcePicker();
  QVERIFY(second != first.data());
  QCOMPARE(second->windowTitle(), QString("选择任意文件进行合并( *.* )"));
  QVERIFY(second->isVisible());
  FlushDeletes();
  QVERIFY(first.isNull());
  // Back to the series button, which restores both the mode and the *.001 pattern.
  ClickNamed(&form, "Command4");
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QCOMPARE(Files(form.SourcePicker())->Pattern(), QString("*.001"));
}

void DialogsTest::okFollowsTheModeAtTheMomentItIsPressed() {
  UiFixture fx;
  WriteBytes(fx.Work() / "x.001", {1});
  WriteBytes(fx.Work() / "x.002", {2});
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  // Switching to the split tab while the picker is open makes OK take the file as the split
  // source, and the join list stays empty.
  ClickNamed(&form, "Command(1)");  // the split tab while the *.001 picker is open
  FrmSelectFile* picker = form.SourcePicker();
  ClickRow(Files(picker), "x.001");
  ClickNamed(picker, "Command1");
  QCOMPARE(Caption(form, "Label4"), Q(fx.Work() / "x.001"));
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 0);
  QCOMPARE(fx.State().mode, Mode::Split);

  // The same with the destination dialog opened for a join.
  AddFreeEntry(form, "x.002");
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  // A join's dialog draws an empty line and the file-name label.
  QCOMPARE(saver->DrawnLines(), (QStringList{"", " 文件名："}));
  const QString joined = Box(saver, "Text1")->text();
  DoubleClickRow(Folders(saver), "out");
  ClickNamed(&form, "Command(1)");
  ClickNamed(saver, "Command1");
  QCOMPARE(Caption(form, "Label5"), Q(fx.Work() / "out/"));
  // The proposed join name must not appear in "out", so no join ran.
  QVERIFY(!Exists(fx.Work() / ("out/" + joined.toStdString())));  // no join ran
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 1);
}

void DialogsTest::aFailureBehindOkIsReported() {
  UiFixture fx;
  WriteBytes(fx.Work() / "gone.001", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  FrmSelectFile* picker = form.SourcePicker();
  ClickRow(Files(picker), "gone.001");
  ::unlink((fx.Work() / "gone.001").c_str());  // gone before OK
  ClickNamed(picker, "Command1");
  QCOMPARE(fx.Messages().size(), std::size_t{1});
  QVERIFY(fx.Messages()[0].text.contains(Q(fx.Work() / "gone.001")));
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 0);
  QVERIFY(!form.OperationRunning());
}

void DialogsTest::theDialogProposesTheSeriesFolderAndName() {
  UiFixture fx;
  WriteBytes(fx.Work() / "movie.avi.001", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  LoadSeries(form, "movie.avi.001");
  // The current folder moves away, so the folder shown must come from the series and not from the
  // process.
  QDir::setCurrent(Q(fx.AppDir().Path()));  // the proposal, not the current folder
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver->isVisible());
  // The first piece "movie.avi.001" without its number suffix gives "movie.avi"; the folder is
  // shown without its trailing separator.
  QCOMPARE(Box(saver, "Text1")->text(), QString("movie.avi"));
  QCOMPARE(Box(saver, "Text2")->text(), Shown(fx.Work()));
  QCOMPARE(Folders(saver)->Path(), Shown(fx.Work()));
  QVERIFY(Ok(saver)->isEnabled());
}

void DialogsTest::aFreeListProposesItsFirstFile() {
  UiFixture fx;
  const std::string deep = fx.Work() / "a-rather-long-folder-name/archive-part-one.zip";
  QDir().mkpath(Q(fx.Work() / "a-rather-long-folder-name"));
  WriteBytes(deep, {1});
  QDir::setCurrent(Q(fx.Work() / "a-rather-long-folder-name"));
  auto& form = fx.Load();
  AddFreeEntry(form, "archive-part-one.zip");
  QDir::setCurrent(Q(fx.AppDir().Path()));
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  const QString row = trelvo::testing::Rows(JoinList(form)).at(0);
  // A long path is shortened in the join list with "..../" parts; the check requires no empty
  // component after them and the file name kept whole.
  QVERIFY2(!row.contains("..../....//") && row.endsWith("..../..../archive-part-one.zip"), qPrintable(row));
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  // Its own name would replace the first file: "(合并)" keeps them apart.
  QCOMPARE(Box(saver, "Text1")->text(), QString("archive-part-one(合并).zip"));
  // The first file's folder is proposed, not the current folder set just before.
  QCOMPARE(Box(saver, "Text2")->text(), Q(fx.Work() / "a-rather-long-folder-name"));
}

void DialogsTest::aSeriesIsProposedAsSuchWhateverTheMode() {
  UiFixture fx;
  WriteBytes(fx.Work() / "x.001", {'1'});
  WriteBytes(fx.Work() / "x.002", {'2'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  LoadSeries(form, "x.001");
  // Cancelling the reopened series picker switches to the free-join mode, yet the loaded series is
  // still proposed as "x".
  ClickNamed(&form, "Command4");
  ClickNamed(form.SourcePicker(), "Command2");  // cancelled
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(Box(saver, "Text1")->text(), QString("x"));
  QCOMPARE(Box(saver, "Text2")->text(), Shown(fx.Work()));
  ClickNamed(saver, "Command1");
  // "x" did not exist, so no overwrite question is asked; the pieces are joined in order and left
  // unchanged.
  QVERIFY(fx.Messages().empty());  // nothing to replace
  QCOMPARE(ReadBytes(fx.Work() / "x"), (Bytes{'1', '2'}));
  QCOMPARE(ReadBytes(fx.Work() / "x.001"), (Bytes{'1'}));
}

void DialogsTest::aFreeListInTheSeriesModeProposesItsFirstFile() {
  UiFixture fx;
  WriteBytes(fx.Work() / "notes.txt", {'n'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  AddFreeEntry(form, "notes.txt");
  // Leaving for the third tab and coming back to the join tab switches to the series mode while
  // the list still holds a free entry.
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Command(2)");
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(Box(saver, "Text2")->text(), Shown(fx.Work()));
  QCOMPARE(Box(saver, "Text1")->text(), QString("notes(合并).txt"));
  ClickNamed(saver, "Command1");
  // A join of one file copies it under the proposed name and leaves the original.
  QCOMPARE(ReadBytes(fx.Work() / "notes(合并).txt"), (Bytes{'n'}));
  QCOMPARE(ReadBytes(fx.Work() / "notes.txt"), (Bytes{'n'}));
}

void DialogsTest::folderProblemsAreNamedAsSuch() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a.001", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  LoadSeries(form, "a.001");
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QLineEdit* folder = Box(saver, "Text2");
  // A folder that does not exist gives a message with no icon, keeps the dialog open, and the box
  // gets a trailing separator added.
  Retype(folder, Q(fx.Work() / "new/sub"));
  ClickNamed(saver, "Command1");
  QCOMPARE(fx.MessageTexts(), QStringList{"路径不正确。"});
  QCOMPARE(fx.Messages()[0].icon, trelvo::Icon::None);
  QVERIFY(saver->isVisible());
  QCOMPARE(folder->text(), Q(fx.Work() / "new/sub/"));

  // A blank folder gives a different message, shown in front of the save dialog.
  Retype(folder, "   ");
  ClickNamed(saver, "Command1");
  QCOMPARE(fx.MessageTexts().last(), QString("请选择正确的路径。"));
  QCOMPARE(fx.Messages().back().owner, saver);
  QVERIFY(saver->isVisible());

  ClickNamed(&form, "Command(1)");  // a split: the emptied box leaves the separator alone
  // Dropping the piece on Label4 makes it the split source without the picker.
  QVERIFY(trelvo::testing::DropFiles(Named(&form, "Label4"), {Q(fx.Work() / "a.001")}));
  ClickNamed(&form, "Command2");
  saver = form.DestinationDialog();
  folder = Box(saver, "Text2");
  // The split's dialog draws only the folder prompt, hides the name box, and keeps OK disabled
  // while the folder box is empty.
  QCOMPARE(saver->DrawnLines(), (QStringList{"", " 请选择文件的保存路径："}));
  QVERIFY(Box(saver, "Text1")->isHidden());
  QVERIFY(!Ok(saver)->isEnabled());
  QVERIFY(folder->text().isEmpty());
  DoubleClickRow(Folders(saver), Shown(fx.Work()).section('/', -1));  // a folder chosen
  QVERIFY(Ok(saver)->isEnabled());
  Retype(folder, "");
  // OK with the emptied box sets the caption to "/" with no further message, so the count stays at
  // the two from above.
  ClickNamed(saver, "Command1");
  QCOMPARE(Caption(form, "Label5"), QString("/"));
  QCOMPARE(fx.Messages().size(), std::size_t{2});
}

void DialogsTest::theOverwriteQuestionDecides() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a.001", {'n', 'e'});
  WriteBytes(fx.Work() / "a.002", {'w'});
  WriteBytes(fx.Work() / "a", {'o', 'l', 'd', '!'});
  ::chmod((fx.Work() / "a").c_str(), 0444);
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  LoadSeries(form, "a.001");
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  // The recorded reply for the next question; No must leave the target, the dialog and the
  // proposed name as they were.
  fx.Answer(Answer::No);
  ClickNamed(saver, "Command1");
  QCOMPARE(fx.MessageTexts(), QStringList{"文件 " + Q(fx.Work() / "a") + "已经存在，要覆盖它吗？"});
  QCOMPARE(fx.Messages()[0].owner, saver);  // in front of the dialog, not the main window
  QVERIFY(saver->isVisible());
  QCOMPARE(Box(saver, "Text1")->text(), QString("a"));
  QCOMPARE(ReadBytes(fx.Work() / "a"), (Bytes{'o', 'l', 'd', '!'}));

  fx.Answer(Answer::Yes);
  // Yes joins "ne" and "w" into "a", replacing "old!", reports success and hides the dialog.
  ClickNamed(saver, "Command1");
  QCOMPARE(ReadBytes(fx.Work() / "a"), (Bytes{'n', 'e', 'w'}));
  QCOMPARE(Caption(form, "Label6"), QString("合并成功！"));
  QVERIFY(!saver->isVisible());
}

void DialogsTest::okWhileASeriesLoadsDoesNothingButRefuse() {
  UiFixture fx;
  const trelvo::Series series(fx.Work().Path(), "s");
  // Thirty pieces, s.001 to s.030, named by core's Series.
  for (int n = 1; n <= 30; ++n) WriteBytes(series.PiecePath(n), {1});
  WriteBytes(fx.Work() / "a", {'a'});
  WriteBytes(fx.Work() / "taken", {'o', 'l', 'd'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  AddFreeEntry(form, "a");
  ClickNamed(&form, "Command8");
  QPointer<FrmSaveFile> saver = form.DestinationDialog();
  // An existing name, so a join that ran would ask to overwrite; with Yes already set, the
  // unchanged file and the empty message list prove no join ran.
  Retype(Box(saver, "Text1"), "taken");

  ClickNamed(&form, "Command4");
  bool loading = false;
  // A zero timer fires from the event loop, which the test expects to run while the series loads;
  // `loading` records whether an operation was running when OK was clicked.
  QTimer::singleShot(0, saver, [&] {  // arrives while the series is read
    loading = form.OperationRunning();
    ClickNamed(saver, "Command1");
  });
  fx.Answer(Answer::Yes);
  Pick(form, "s.001");
  QVERIFY(loading);
  QVERIFY(fx.Messages().empty());  // no overwrite question
  QVERIFY(saver->isVisible());
  // The load itself still finishes, listing all thirty pieces.
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 30);
  QCOMPARE(ReadBytes(fx.Work() / "taken"), (Bytes{'o', 'l', 'd'}));
}

void DialogsTest::whenBothProposalsFailTheCurrentFolderIsOffered() {
  UiFixture fx;
  QDir().mkpath(Q(fx.Work() / "parts"));
  WriteBytes(fx.Work() / "parts/p.001", {1});
  QDir::setCurrent(Q(fx.Work() / "parts"));
  auto& form = fx.Load();
  LoadSeries(form, "p.001");
  QDir::setCurrent(Q(fx.AppDir().Path()));
  // The series' folder is removed and the current folder is the app's, so the proposal falls back
  // to the current folder while the name stays "p".
  QDir(Q(fx.Work() / "parts")).removeRecursively();  // the series' folder is gone
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver != nullptr && saver->isVisible());
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QCOMPARE(Box(saver, "Text2")->text(), Shown(fx.AppDir()));
  QCOMPARE(Box(saver, "Text1")->text(), QString("p"));
}

void DialogsTest::aSplitWithItsBatchFileFromTheWidgets() {
  UiFixture fx;
  // 5000 bytes from seed 4, so the pieces can be checked against known content.
  const Bytes data = trelvo::testing::RandomBytes(5000, 4);
  WriteBytes(fx.Work() / "clip.avi", data);
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();

  // Check2 is ticked on the third tab before going back to the split tab.
  ClickNamed(&form, "Command(3)");
  ClickNamed(&form, "Check2");
  ClickNamed(&form, "Command(1)");
  ClickNamed(&form, "Command1");
  Pick(form, "clip.avi");
  ClickNamed(&form, "Command2");
  FrmSaveFile* saver = form.DestinationDialog();
  DoubleClickRow(Folders(saver), "out");
  ClickNamed(saver, "Command1");
  QCOMPARE(Caption(form, "Label5"), Q(fx.Work() / "out/"));
  ClickNamed(&form, "Combo1");
  // "2" is typed into Combo1 as a keyboard user would; the checks below expect three pieces.
  trelvo::testing::Type("2");
  // Answers Yes to a question the split may ask.
  fx.Answer(Answer::Yes);
  ClickNamed(&form, "Command3");

  QCOMPARE(Caption(form, "LabelPercent(2)"), QString("分割完毕！"));
  Bytes joined;
  for (const char* piece : {"clip.avi.001", "clip.avi.002", "clip.avi.003"}) {
    const Bytes part = ReadBytes(fx.Work() / ("out/" + std::string(piece)));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // The pieces joined in order must equal the source byte for byte.
  QVERIFY(joined == data);
  const Bytes batch = ReadBytes(fx.Work() / "out/clip.avi.bat");
  // The batch file must hold the copy command that joins the three pieces, ending in CRLF.
  QVERIFY(std::string(batch.begin(), batch.end())
              .find("copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi\r\n") != std::string::npos);
}

void DialogsTest::aSeriesJoinFromTheWidgets() {
  UiFixture fx;
  for (const char* piece : {"movie.avi.001", "movie.avi.002", "movie.avi.003"}) {
    // "movie.avi.00" is twelve characters, so piece[12] is the piece's last digit: '1', '2' and
    // '3' go into the three pieces and the join must give "123".
    WriteBytes(fx.Work() / piece, {static_cast<std::uint8_t>(piece[12])});
  }
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  ClickNamed(&form, "Command(2)");
  ClickNamed(&form, "Command4");
  // The series picker shows only *.001 files, so just one of the three pieces is listed.
  QCOMPARE(Files(form.SourcePicker())->count(), 1);  // only *.001
  Pick(form, "movie.avi.001");
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 3);
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(Box(saver, "Text1")->text(), QString("movie.avi"));
  DoubleClickRow(Folders(saver), "out");
  ClickNamed(saver, "Command1");
  QCOMPARE(ReadBytes(fx.Work() / "out/movie.avi"), (Bytes{'1', '2', '3'}));
  QCOMPARE(Caption(form, "Label6"), QString("合并成功！"));
}

void DialogsTest::aReorderedFreeJoinFromTheWidgets() {
  UiFixture fx;
  WriteBytes(fx.Work() / "A", {'a', 'a', 'a'});
  WriteBytes(fx.Work() / "B", {'b', 'b'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  for (const char* name : {"A", "B"}) AddFreeEntry(form, name);
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).size(), 2);
  ClickRow(JoinList(form), Q(fx.Work() / "B"));
  // Command6 moves the selected B above A in the list.
  ClickNamed(&form, "Command6");
  QCOMPARE(trelvo::testing::Rows(JoinList(form)).at(0), Q(fx.Work() / "B"));
  ClickNamed(&form, "Command8");
  FrmSaveFile* saver = form.DestinationDialog();
  // The first file B has no extension, so the marker is appended at the end.
  QCOMPARE(Box(saver, "Text1")->text(), QString("B(合并)"));
  Retype(Box(saver, "Text1"), "BA");
  ClickNamed(saver, "Command1");
  // The join follows the new order: B's two bytes, then A's three.
  QCOMPARE(ReadBytes(fx.Work() / "BA"), (Bytes{'b', 'b', 'a', 'a', 'a'}));
}

// QTEST_MAIN builds the application and runs every test slot; the moc include provides the
// Q_OBJECT code for a class declared in this file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
