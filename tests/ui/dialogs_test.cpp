#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include "core/join_list.h"
#include "core/piece_names.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frm_save_file.h"
#include "ui/frm_select_file.h"

using trelvo::Answer;
using trelvo::Mode;
using trelvo::testing::Exists;
using trelvo::testing::ReadBytes;
using trelvo::testing::UiFixture;
using trelvo::testing::WriteBytes;
using trelvo::ui::FrmSaveFile;
using trelvo::ui::FrmSelectFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A folder path as the folder list shows it: without a trailing separator.
QString Shown(const trelvo::testing::TempFolder& folder) {
  QString path = Q(folder.Path());
  path.chop(1);
  return path;
}

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QListWidgetItem* Item(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().trimmed() == text) return list->item(i);
  }
  return nullptr;
}

void DoubleClick(QListWidget* list, const QString& text) {
  QListWidgetItem* item = Item(list, text);
  QVERIFY2(item != nullptr, qPrintable(text));
  trelvo::testing::RealDoubleClick(list->viewport(), list->visualItemRect(item).center());
}

void Click(QListWidget* list, const QString& text) {
  QListWidgetItem* item = Item(list, text);
  QVERIFY2(item != nullptr, qPrintable(text));
  trelvo::testing::RealClick(list->viewport(), list->visualItemRect(item).center());
}

void Retype(QLineEdit* edit, const QString& text) {
  trelvo::testing::RealClick(edit);
  trelvo::testing::Press(Qt::Key_A, Qt::ControlModifier);
  trelvo::testing::Press(Qt::Key_Backspace);
  trelvo::testing::Type(text);
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QDir::setCurrent(QDir::tempPath()); }

  void aFileInTheRootGetsOneSeparator();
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

void DialogsTest::aFileInTheRootGetsOneSeparator() {
  UiFixture fx;
  auto& form = fx.Load();
  form.Command1_Click();
  FrmSelectFile* picker = form.SourcePicker();
  QVERIFY(picker != nullptr);
  QCOMPARE(picker->windowTitle(), QString("请选择要切割的文件( *.* )"));
  QVERIFY(!picker->command1->isEnabled());
  picker->dir1->SetPath("/");
  picker->File1_Click("a.txt");
  QCOMPARE(picker->SelectedPath(), QString("/a.txt"));
  QCOMPARE(picker->SelectedFolder(), QString("/"));
  QCOMPARE(picker->text1->text(), QString("/a.txt"));
  picker->dir1->SetPath(Q(fx.Work().Path()));
  picker->File1_Click("b.txt");
  QCOMPARE(picker->SelectedPath(), Q(fx.Work() / "b.txt"));
  QCOMPARE(picker->SelectedFolder(), Q(fx.Work().Path()));
}

void DialogsTest::aDoubleClickWhileSplittingSetsTheSourceAndCloses() {
  UiFixture fx;
  WriteBytes(fx.Work() / ".hidden 文件.bin", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.command1, Qt::LeftButton);
  QPointer<FrmSelectFile> picker = form.SourcePicker();
  QCOMPARE(picker->dir1->Path(), Shown(fx.Work()));
  DoubleClick(picker->file1, ".hidden 文件.bin");
  QCOMPARE(form.label4->text(), Q(fx.Work() / ".hidden 文件.bin"));
  QCOMPARE(form.label5->text(), Q(fx.Work().Path()));
  QCOMPARE(fx.State().mode, Mode::Split);
  QVERIFY(!picker->isVisible());
}

void DialogsTest::changingFolderOrDriveDisablesOk() {
  UiFixture fx;
  QDir().mkpath(Q(fx.Work() / "sub"));
  WriteBytes(fx.Work() / "a", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  form.Command1_Click();
  FrmSelectFile* picker = form.SourcePicker();
  Click(picker->file1, "a");
  QVERIFY(picker->command1->isEnabled());
  DoubleClick(picker->dir1, "sub");
  QCOMPARE(picker->dir1->Path(), Q(fx.Work() / "sub"));
  QCOMPARE(picker->text1->text(), Q(fx.Work() / "sub"));
  QVERIFY(!picker->command1->isEnabled());
  DoubleClick(picker->dir1, Shown(fx.Work()).section('/', -1));  // back up one level
  Click(picker->file1, "a");
  QVERIFY(picker->command1->isEnabled());
  picker->drive1->SetDrive("/");
  QCOMPARE(picker->dir1->Path(), QString("/"));
  QCOMPARE(picker->text1->text(), QString("/"));
  QVERIFY(!picker->command1->isEnabled());
}

void DialogsTest::theFileListWorksWithTheArrowKeys() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a", {1});
  WriteBytes(fx.Work() / "b", {2});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.command1, Qt::LeftButton);
  FrmSelectFile* picker = form.SourcePicker();
  trelvo::testing::RealClick(picker->text1);
  trelvo::testing::Press(Qt::Key_Tab);  // to the folder list
  trelvo::testing::Press(Qt::Key_Tab);  // to the file list
  QCOMPARE(QApplication::focusWidget(), picker->file1);
  trelvo::testing::Press(Qt::Key_Down);  // the first file, not the second
  QCOMPARE(picker->text1->text(), Q(fx.Work() / "a"));
  QVERIFY(picker->command1->isEnabled());
  trelvo::testing::Press(Qt::Key_Down);
  QCOMPARE(picker->file1->currentItem()->text(), QString("b"));
  QCOMPARE(picker->text1->text(), Q(fx.Work() / "b"));
  QVERIFY(picker->command1->isEnabled());
  trelvo::testing::Press(Qt::Key_Up);
  QCOMPARE(picker->text1->text(), Q(fx.Work() / "a"));
  trelvo::testing::Press(Qt::Key_Return);  // takes the chosen file, as a double click
  FlushDeletes();
  QVERIFY(form.SourcePicker() == nullptr || !form.SourcePicker()->isVisible());
  QCOMPARE(form.label4->text(), Q(fx.Work() / "a"));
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
  QTest::mouseClick(form.command1, Qt::LeftButton);
  DoubleClick(form.SourcePicker()->file1, "clip.avi");

  const QString sourceFolder = form.label5->text();
  QTest::mouseClick(form.command2, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver != nullptr);
  QVERIFY(!saver->command1->isEnabled());
  Click(saver->dir1, "out");
  QCOMPARE(QApplication::focusWidget(), saver->dir1);
  QCOMPARE(saver->dir1->Path(), Shown(fx.Work()));  // a click only marks it
  trelvo::testing::Press(Qt::Key_Return);
  QCOMPARE(saver->dir1->Path(), Q(fx.Work() / "out"));
  QVERIFY(saver->command1->isEnabled());
  QVERIFY(saver->isVisible());
  trelvo::testing::Press(Qt::Key_Up);  // the folder above
  trelvo::testing::Press(Qt::Key_Enter);
  QCOMPARE(saver->dir1->Path(), Shown(fx.Work()));
  QVERIFY(saver->isVisible());
  trelvo::testing::Press(Qt::Key_Escape);
  FlushDeletes();
  QVERIFY(form.DestinationDialog() == nullptr || !form.DestinationDialog()->isVisible());
  QCOMPARE(form.label5->text(), sourceFolder);

  QTest::mouseClick(form.command2, Qt::LeftButton);
  saver = form.DestinationDialog();
  Click(saver->dir1, "out");
  trelvo::testing::Press(Qt::Key_Return);
  trelvo::testing::RealClick(saver->text2);
  trelvo::testing::Press(Qt::Key_Return);
  FlushDeletes();
  QCOMPARE(form.label5->text(), Q(fx.Work() / "out/"));
}

void DialogsTest::underscoresShowInTheFileList() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a b", {1});
  WriteBytes(fx.Work() / "a_b", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.command1, Qt::LeftButton);
  QListWidget* files = form.SourcePicker()->file1;
  QCoreApplication::processEvents();  // the list lays out its rows
  const QImage shown = files->viewport()->grab().toImage();
  const QRect blank = files->visualItemRect(Item(files, "a b"));
  const QRect underscore = files->visualItemRect(Item(files, "a_b"));
  QVERIFY(shown.copy(blank) != shown.copy(QRect(underscore.topLeft(), blank.size())));
}

void DialogsTest::anUnreadableVolumeSendsTheListBack() {
  UiFixture fx;
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  form.Command1_Click();
  FrmSelectFile* picker = form.SourcePicker();
  const QString home = picker->drive1->Drive();
  picker->drive1->addItem("/no-disk-in-this-drive");
  picker->drive1->SetDrive("/no-disk-in-this-drive");
  QCOMPARE(fx.MessageTexts(), QStringList{"软驱/光驱内没有盘！"});
  QCOMPARE(fx.Messages()[0].icon, trelvo::Icon::Exclamation);
  QCOMPARE(picker->drive1->Drive(), home);
  QCOMPARE(picker->dir1->Path(), home);
}

void DialogsTest::closingWithoutOkSwitchesTheJoinMode_data() {
  QTest::addColumn<int>("opener");  // 1: split's 选择文件, 4: 合并*.001, 5: 任意合并
  QTest::addColumn<bool>("closeBox");
  QTest::addColumn<int>("mode");
  QTest::newRow("series, cancel") << 4 << false << int(Mode::FreeJoin);
  QTest::newRow("free, cancel") << 5 << false << int(Mode::SeriesJoin);
  QTest::newRow("split, cancel") << 1 << false << int(Mode::Split);
  QTest::newRow("series, close box") << 4 << true << int(Mode::FreeJoin);
  QTest::newRow("free, close box") << 5 << true << int(Mode::SeriesJoin);
}

void DialogsTest::closingWithoutOkSwitchesTheJoinMode() {
  QFETCH(int, opener);
  QFETCH(bool, closeBox);
  QFETCH(int, mode);
  UiFixture fx;
  auto& form = fx.Load();
  if (opener == 1) form.Command1_Click();
  if (opener == 4) form.Command4_Click();
  if (opener == 5) form.Command5_Click();
  FrmSelectFile* picker = form.SourcePicker();
  if (closeBox) {
    picker->close();
  } else {
    QTest::mouseClick(picker->command2, Qt::LeftButton);
  }
  QCOMPARE(int(fx.State().mode), mode);
}

void DialogsTest::anotherJoinButtonReplacesAnOpenPicker() {
  UiFixture fx;
  auto& form = fx.Load();
  form.Command4_Click();
  QPointer<FrmSelectFile> first = form.SourcePicker();
  QCOMPARE(first->windowTitle(), QString("选择要合并的文件( *.001 )"));
  QCOMPARE(first->file1->Pattern(), QString("*.001"));
  form.Command5_Click();
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  FrmSelectFile* second = form.SourcePicker();
  QVERIFY(second != first.data());
  QCOMPARE(second->windowTitle(), QString("选择任意文件进行合并( *.* )"));
  QVERIFY(second->isVisible());
  FlushDeletes();
  QVERIFY(first.isNull());
  form.Command4_Click();
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QCOMPARE(form.SourcePicker()->file1->Pattern(), QString("*.001"));
}

void DialogsTest::okFollowsTheModeAtTheMomentItIsPressed() {
  UiFixture fx;
  WriteBytes(fx.Work() / "x.001", {1});
  WriteBytes(fx.Work() / "x.002", {2});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  form.Command4_Click();
  form.Command_Click(1);  // the split tab while the *.001 picker is open
  FrmSelectFile* picker = form.SourcePicker();
  Click(picker->file1, "x.001");
  QTest::mouseClick(picker->command1, Qt::LeftButton);
  QCOMPARE(form.label4->text(), Q(fx.Work() / "x.001"));
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 0);
  QCOMPARE(fx.State().mode, Mode::Split);

  // The same with the destination dialog opened for a join.
  trelvo::AddFreeEntry(form.Window(), fx.State(), fx.Work() / "x.002");
  form.Command_Click(2);
  form.SetMode(3);
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(saver->DrawnLines(), (QStringList{"", " 文件名："}));
  form.Command_Click(1);
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(form.label5->text(), Q(fx.Work().Path()));
  QVERIFY(!Exists(fx.Work() / "x.002.joined"));
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 1);  // no join ran
}

void DialogsTest::aFailureBehindOkIsReported() {
  UiFixture fx;
  WriteBytes(fx.Work() / "gone.001", {1});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  form.Command4_Click();
  FrmSelectFile* picker = form.SourcePicker();
  Click(picker->file1, "gone.001");
  ::unlink((fx.Work() / "gone.001").c_str());  // gone before OK
  QTest::mouseClick(picker->command1, Qt::LeftButton);
  QCOMPARE(fx.Messages().size(), std::size_t{1});
  QVERIFY(fx.Messages()[0].text.contains(Q(fx.Work() / "gone.001")));
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 0);
  QVERIFY(!form.OperationRunning());
}

void DialogsTest::theDialogProposesTheSeriesFolderAndName() {
  UiFixture fx;
  WriteBytes(fx.Work() / "movie.avi.001", {1});
  auto& form = fx.Load();
  form.Command_Click(2);
  trelvo::OpenSeries(form.Window(), fx.State(), fx.Work().Path(), fx.Work() / "movie.avi.001");
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver->isVisible());
  QCOMPARE(saver->text1->text(), QString("movie.avi"));
  QCOMPARE(saver->text2->text(), Shown(fx.Work()));
  QCOMPARE(saver->dir1->Path(), Shown(fx.Work()));
  QVERIFY(saver->command1->isEnabled());
}

void DialogsTest::aFreeListProposesItsFirstFile() {
  UiFixture fx;
  const std::string deep = fx.Work() / "a-rather-long-folder-name/archive-part-one.zip";
  QDir().mkpath(Q(fx.Work() / "a-rather-long-folder-name"));
  WriteBytes(deep, {1});
  auto& form = fx.Load();
  form.Command_Click(2);
  form.SetMode(3);
  trelvo::AddFreeEntry(form.Window(), fx.State(), deep);
  QVERIFY(trelvo::testing::Rows(form.list1).at(0).contains("..../....//") == false);
  QVERIFY(trelvo::testing::Rows(form.list1).at(0).endsWith("..../..../archive-part-one.zip"));
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  // Its own name would replace the first file: "(合并)" keeps them apart.
  QCOMPARE(saver->text1->text(), QString("archive-part-one(合并).zip"));
  QCOMPARE(saver->text2->text(), Q(fx.Work() / "a-rather-long-folder-name"));
}

void DialogsTest::aSeriesIsProposedAsSuchWhateverTheMode() {
  UiFixture fx;
  WriteBytes(fx.Work() / "x.001", {'1'});
  WriteBytes(fx.Work() / "x.002", {'2'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  QTest::mouseClick(form.command4, Qt::LeftButton);
  DoubleClick(form.SourcePicker()->file1, "x.001");
  QTest::mouseClick(form.command4, Qt::LeftButton);
  QTest::mouseClick(form.SourcePicker()->command2, Qt::LeftButton);  // cancelled
  QCOMPARE(fx.State().mode, Mode::FreeJoin);
  QTest::mouseClick(form.command8, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(saver->text1->text(), QString("x"));
  QCOMPARE(saver->text2->text(), Shown(fx.Work()));
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QVERIFY(fx.Messages().empty());  // nothing to replace
  QCOMPARE(ReadBytes(fx.Work() / "x"), (Bytes{'1', '2'}));
  QCOMPARE(ReadBytes(fx.Work() / "x.001"), (Bytes{'1'}));
}

void DialogsTest::aFreeListInTheSeriesModeProposesItsFirstFile() {
  UiFixture fx;
  WriteBytes(fx.Work() / "notes.txt", {'n'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  QTest::mouseClick(form.command5, Qt::LeftButton);
  DoubleClick(form.SourcePicker()->file1, "notes.txt");
  QTest::mouseClick(form.tabButton[3], Qt::LeftButton);
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QTest::mouseClick(form.command8, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(saver->text2->text(), Shown(fx.Work()));
  QCOMPARE(saver->text1->text(), QString("notes(合并).txt"));
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(ReadBytes(fx.Work() / "notes(合并).txt"), (Bytes{'n'}));
  QCOMPARE(ReadBytes(fx.Work() / "notes.txt"), (Bytes{'n'}));
}

void DialogsTest::folderProblemsAreNamedAsSuch() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a.001", {1});
  auto& form = fx.Load();
  form.Command_Click(2);
  trelvo::OpenSeries(form.Window(), fx.State(), fx.Work().Path(), fx.Work() / "a.001");
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  Retype(saver->text2, Q(fx.Work() / "new/sub"));
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(fx.MessageTexts(), QStringList{"路径不正确。"});
  QCOMPARE(fx.Messages()[0].icon, trelvo::Icon::None);
  QVERIFY(saver->isVisible());
  QCOMPARE(saver->text2->text(), Q(fx.Work() / "new/sub/"));

  Retype(saver->text2, "   ");
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(fx.MessageTexts().last(), QString("请选择正确的路径。"));
  QCOMPARE(fx.Messages().back().owner, saver);
  QVERIFY(saver->isVisible());

  form.Command_Click(1);  // a split: the emptied box leaves the separator alone
  form.DropFiles({Q(fx.Work() / "a.001")});
  form.Command2_Click();
  saver = form.DestinationDialog();
  QCOMPARE(saver->DrawnLines(), (QStringList{"", " 请选择文件的保存路径："}));
  QVERIFY(saver->text1->isHidden());
  QVERIFY(!saver->command1->isEnabled());
  QVERIFY(saver->text2->text().isEmpty());
  saver->command1->setEnabled(true);
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(form.label5->text(), QString("/"));
  QCOMPARE(fx.Messages().size(), std::size_t{2});
}

void DialogsTest::theOverwriteQuestionDecides() {
  UiFixture fx;
  WriteBytes(fx.Work() / "a.001", {'n', 'e'});
  WriteBytes(fx.Work() / "a.002", {'w'});
  WriteBytes(fx.Work() / "a", {'o', 'l', 'd', '!'});
  ::chmod((fx.Work() / "a").c_str(), 0444);
  auto& form = fx.Load();
  form.Command_Click(2);
  trelvo::OpenSeries(form.Window(), fx.State(), fx.Work().Path(), fx.Work() / "a.001");
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  fx.Answer(Answer::No);
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(fx.MessageTexts(), QStringList{"文件 " + Q(fx.Work() / "a") + "已经存在，要覆盖它吗？"});
  QCOMPARE(fx.Messages()[0].owner, saver);  // in front of the dialog, not the main window
  QVERIFY(saver->isVisible());
  QCOMPARE(saver->text1->text(), QString("a"));
  QCOMPARE(ReadBytes(fx.Work() / "a"), (Bytes{'o', 'l', 'd', '!'}));

  fx.Answer(Answer::Yes);
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(ReadBytes(fx.Work() / "a"), (Bytes{'n', 'e', 'w'}));
  QCOMPARE(form.label6->text(), QString("合并成功！"));
  QVERIFY(!saver->isVisible());
}

void DialogsTest::okWhileASeriesLoadsDoesNothingButRefuse() {
  UiFixture fx;
  for (int n = 1; n <= 30; ++n) WriteBytes(fx.Work() / trelvo::PieceName("s", n), {1});
  WriteBytes(fx.Work() / "a", {'a'});
  WriteBytes(fx.Work() / "taken", {'o', 'l', 'd'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  QTest::mouseClick(form.command5, Qt::LeftButton);
  DoubleClick(form.SourcePicker()->file1, "a");
  QTest::mouseClick(form.command8, Qt::LeftButton);
  QPointer<FrmSaveFile> saver = form.DestinationDialog();
  Retype(saver->text1, "taken");

  QTest::mouseClick(form.command4, Qt::LeftButton);
  bool loading = false;
  QTimer::singleShot(0, saver, [&] {  // arrives while the series is read
    loading = form.OperationRunning();
    trelvo::testing::RealClick(saver->command1);
  });
  fx.Answer(Answer::Yes);
  DoubleClick(form.SourcePicker()->file1, "s.001");
  QVERIFY(loading);
  QVERIFY(fx.Messages().empty());  // no overwrite question
  QVERIFY(saver->isVisible());
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 30);
  QCOMPARE(ReadBytes(fx.Work() / "taken"), (Bytes{'o', 'l', 'd'}));
}

void DialogsTest::whenBothProposalsFailTheCurrentFolderIsOffered() {
  UiFixture fx;
  QDir().mkpath(Q(fx.Work() / "parts"));
  WriteBytes(fx.Work() / "parts/p.001", {1});
  QDir::setCurrent(Q(fx.AppDir().Path()));
  auto& form = fx.Load();
  form.Command_Click(2);
  trelvo::OpenSeries(form.Window(), fx.State(), fx.Work() / "parts/", fx.Work() / "parts/p.001");
  QDir(Q(fx.Work() / "parts")).removeRecursively();  // the series' folder is gone
  form.Command8_Click();
  FrmSaveFile* saver = form.DestinationDialog();
  QVERIFY(saver != nullptr && saver->isVisible());
  QCOMPARE(fx.State().mode, Mode::SeriesJoin);
  QCOMPARE(saver->text2->text(), Shown(fx.AppDir()));
  QCOMPARE(saver->text1->text(), QString("p"));
}

void DialogsTest::aSplitWithItsBatchFileFromTheWidgets() {
  UiFixture fx;
  const Bytes data = trelvo::testing::RandomBytes(5000, 4);
  WriteBytes(fx.Work() / "clip.avi", data);
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();

  QTest::mouseClick(form.tabButton[3], Qt::LeftButton);
  QTest::mouseClick(form.check[2], Qt::LeftButton);
  QTest::mouseClick(form.tabButton[1], Qt::LeftButton);
  QTest::mouseClick(form.command1, Qt::LeftButton);
  DoubleClick(form.SourcePicker()->file1, "clip.avi");
  QTest::mouseClick(form.command2, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  DoubleClick(saver->dir1, "out");
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(form.label5->text(), Q(fx.Work() / "out/"));
  trelvo::testing::RealClick(form.combo1);
  trelvo::testing::Type("2");
  fx.Answer(Answer::Yes);
  QTest::mouseClick(form.command3, Qt::LeftButton);

  QCOMPARE(form.labelPercent[2]->text(), QString("分割完毕！"));
  Bytes joined;
  for (const char* piece : {"clip.avi.001", "clip.avi.002", "clip.avi.003"}) {
    const Bytes part = ReadBytes(fx.Work() / ("out/" + std::string(piece)));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  QVERIFY(joined == data);
  const Bytes batch = ReadBytes(fx.Work() / "out/clip.avi.bat");
  QVERIFY(std::string(batch.begin(), batch.end())
              .find("copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi\r\n") != std::string::npos);
}

void DialogsTest::aSeriesJoinFromTheWidgets() {
  UiFixture fx;
  for (const char* piece : {"movie.avi.001", "movie.avi.002", "movie.avi.003"}) {
    WriteBytes(fx.Work() / piece, {static_cast<std::uint8_t>(piece[12])});
  }
  QDir().mkpath(Q(fx.Work() / "out"));
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  QTest::mouseClick(form.command4, Qt::LeftButton);
  FrmSelectFile* picker = form.SourcePicker();
  QCOMPARE(picker->file1->count(), 1);  // only *.001
  DoubleClick(picker->file1, "movie.avi.001");
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 3);
  QTest::mouseClick(form.command8, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(saver->text1->text(), QString("movie.avi"));
  DoubleClick(saver->dir1, "out");
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(ReadBytes(fx.Work() / "out/movie.avi"), (Bytes{'1', '2', '3'}));
  QCOMPARE(form.label6->text(), QString("合并成功！"));
}

void DialogsTest::aReorderedFreeJoinFromTheWidgets() {
  UiFixture fx;
  WriteBytes(fx.Work() / "A", {'a', 'a', 'a'});
  WriteBytes(fx.Work() / "B", {'b', 'b'});
  QDir::setCurrent(Q(fx.Work().Path()));
  auto& form = fx.Load();
  QTest::mouseClick(form.tabButton[2], Qt::LeftButton);
  for (const char* name : {"A", "B"}) {
    QTest::mouseClick(form.command5, Qt::LeftButton);
    DoubleClick(form.SourcePicker()->file1, name);
  }
  QCOMPARE(trelvo::testing::Rows(form.list1).size(), 2);
  trelvo::testing::RealClick(
      form.list1->viewport(),
      trelvo::testing::RowRect(form.list1, trelvo::testing::Rows(form.list1).indexOf(Q(fx.Work() / "B")))
          .center());
  QTest::mouseClick(form.command6, Qt::LeftButton);
  QCOMPARE(trelvo::testing::Rows(form.list1).at(0), Q(fx.Work() / "B"));
  QTest::mouseClick(form.command8, Qt::LeftButton);
  FrmSaveFile* saver = form.DestinationDialog();
  QCOMPARE(saver->text1->text(), QString("B(合并)"));
  Retype(saver->text1, "BA");
  QTest::mouseClick(saver->command1, Qt::LeftButton);
  QCOMPARE(ReadBytes(fx.Work() / "BA"), (Bytes{'b', 'b', 'a', 'a', 'a'}));
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
