#include "ui/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <exception>

#include "core/error_numbers.h"
#include "core/join_panel.h"
#include "core/options_file.h"
#include "core/piece_names.h"
#include "core/series.h"
#include "core/size_choice.h"
#include "core/split_fixed.h"
#include "core/split_span.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "ui/form1_operations.h"
#include "ui/frm_save_file.h"
#include "ui/frm_select_file.h"
#include "ui/message_box.h"
#include "ui/strings.h"

namespace trelvo::ui {
namespace {

const QColor kStartBack(192, 192, 255);
const QColor kStartHover(255, 192, 192);
const QColor kButtonBackAfterLoad(223, 223, 223);

// The local files of a drop; empty when it carries none.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Qt gives "C:/…" on Windows; the engine and the labels use '\'.
    if (url.isLocalFile()) files << QDir::toNativeSeparators(url.toLocalFile());
  }
  return files;
}

// Takes a drop only as a copy, whatever the dragging program proposes: the
// window reads the file, and a program that honours a move would delete
// the user's original. A drag that cannot be a copy is refused.
bool AcceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

QString form1_text::HelpText() {
  const QStringList lines = {
      "绿色环保的免费软件，随意使用不受限制。",
      "一个小巧好用的文件分割与合并工具，支持拖放。",
      "标准版体积约只有33K，且对文件的操作速度快。",
      "具体的操作方法请查看 readme.txt 文档。",
      "程序设计：Trelvo 开发团队",
      "界面与文字：Trelvo 开发团队",
      "意见与建议：trelvo@example.com",
      "                        Trelvo 2026",
  };
  return lines.join('\r');
}

Form1::Form1(AppState& state, Environment environment)
    : state_(state),
      environment_(std::move(environment)),
      operations_(std::make_unique<Operations>(*this)) {
  if (!environment_.removableVolume) {
    environment_.removableVolume = std::make_shared<platform::SystemRemovableVolume>();
  }
  BuildLayout();
  ConnectHandlers();
}

Form1::~Form1() {
  // The dialogs are windows of their own; they go with the main window.
  delete picker_.data();
  delete saver_.data();
}

WindowOps& Form1::Window() { return *operations_; }

Form1::MessagesBelongTo::MessagesBelongTo(Form1& form, QWidget* owner)
    : form_(form), previous_(form.messageOwner_) {
  form_.messageOwner_ = owner;
}

Form1::MessagesBelongTo::~MessagesBelongTo() { form_.messageOwner_ = previous_; }

FrmSelectFile* Form1::SourcePicker() const { return picker_.data(); }
FrmSaveFile* Form1::DestinationDialog() const { return saver_.data(); }

// A closed dialog only hides, since it may still be running the handler
// that closed it; it goes away when the next one opens.
void Form1::CloseSourcePicker() {
  FrmSelectFile* open = picker_;
  picker_ = nullptr;
  if (open != nullptr) {
    open->close();
    open->deleteLater();
  }
}

void Form1::OpenSourcePicker() {
  CloseSourcePicker();
  picker_ = new FrmSelectFile(*this);
  picker_->Form_Load();
  picker_->show();
}

void Form1::OpenDestinationDialog() { saver_ = ui::OpenDestinationDialog(*this, saver_); }

void Form1::ConnectHandlers() {
  for (std::size_t i = 0; i < kTabCount; ++i) {
    connect(tabButtons_[i], &QPushButton::clicked, this, [this, i] { ShowTab(static_cast<Tab>(i)); });
  }
  const auto onClick = [this](GraphicalButton* button, void (Form1::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  onClick(chooseFileButton_, &Form1::PickSplitSource);
  onClick(chooseFolderButton_, &Form1::PickSplitFolder);
  onClick(splitButton_, &Form1::StartSplit);
  onClick(seriesButton_, &Form1::PickSeries);
  onClick(addFileButton_, &Form1::PickFreeFile);
  onClick(moveUpButton_, &Form1::MoveEntryUp);
  onClick(moveDownButton_, &Form1::MoveEntryDown);
  onClick(joinButton_, &Form1::PickJoinDestination);
  removeButton_->onMouseUp = [this](Qt::MouseButton button) { RemoveOrClear(button); };
  for (GraphicalButton* start : {splitButton_, joinButton_}) {
    start->onMouseMove = [this, start](QPointF at) { HoverButton(start, at); };
  }
  // A click on the entry that is already selected is a click all the same.
  connect(joinListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ListClicked(); });
  connect(joinListView_, &QListView::clicked, this, [this] { ListClicked(); });
  // The work that runs reads the options when its steps come: they stay as
  // they were when it started.
  for (OptionCheckBox* box : optionBoxes_) box->refuses = [this] { return Refused(); };
  connect(sizeBox_, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { sizeChoice_ = index; });
  connect(sizeBox_->lineEdit(), &QLineEdit::textEdited, this, [this] { sizeChoice_ = -1; });
  // Keys reach the combo box, which has the focus; it hands them to its line
  // edit directly, past any filter there.
  sizeBox_->installEventFilter(this);
  for (QWidget* target : {PanelOf(Tab::Split), static_cast<QWidget*>(sourceLabel_),
                          static_cast<QWidget*>(destinationLabel_)}) {
    target->installEventFilter(this);
  }
}

// --- Start-up and shutdown -------------------------------------------------

void Form1::InitAppFolder() {
  appFolder_ = environment_.executableFolder;
  if (appFolder_.empty() || appFolder_.back() != platform::kSeparator) {
    appFolder_ += platform::kSeparator;
  }
}

void Form1::ReportStartupFailure(int number, const std::string& description) {
  ShowMessage(this,
              "程序启动时的未知错误：" + QString::number(number) + "\r\n" + FromNative(description) +
                  "\r\n请尽快与作者联系。",
              Buttons::Ok, Icon::None);
}

void Form1::Form_Load() {
  setWindowTitle(form1_text::kCaption);
  blurbLabel_->setText("这是一个小巧好用的文件分割与\n合并工具，免费软件，随意使用。\n由 Trelvo 开发团队设计制作。");
  versionLabel_->setText("Version：  " TRELVO_VERSION);
  InitAppFolder();
  state_.joinList.Clear();

  // The options are read before any handler is armed; a file that cannot
  // be read leaves the designed values in force.
  std::optional<OptionsRecord> options;
  try {
    options = ReadOptions(OptionsPlaceOfProgram());
  } catch (const Failure& failure) {
    ShowMessage(this,
                "无法读取用户选项文件，将使用默认选项。\r\n文件：" + FromNative(failure.Path()) +
                    "\r\n原因：" + FromNative(failure.Description()),
                Buttons::Ok, Icon::Exclamation);
  }

  // From here on a failing step is reported and the next step runs; a
  // damaged options file ends the start-up.
  const auto step = [this](const std::function<void()>& action) {
    try {
      action();
    } catch (const Failure& failure) {
      ReportStartupFailure(ErrorNumber(failure), failure.Description());
    }
  };

  if (options) {
    try {
      for (int i = 0; i < kOptionCount; ++i) optionBoxes_[i]->SetValue(options->fields[i]);
    } catch (const Failure& failure) {
      if (failure.Kind() != FailureKind::InvalidProperty) throw;
      ShowMessage(this, form1_text::kDamagedOptions, Buttons::Ok, Icon::Exclamation);
      Form_Unload();
      return;
    }
  }
  progressLabel_->hide();
  moveUpButton_->setEnabled(false);
  moveDownButton_->setEnabled(false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  FocusSink();
  step([this] { ShowTab(Tab::Split); });
  if (environment_.openedFile.empty()) {
    step([this] {
      const std::string first = platform::FindFirstFile(appFolder_ + "*.001");
      if (!first.empty()) ListSeriesAtStart(appFolder_, appFolder_ + first);
    });
  } else {
    // The file asked for replaces the look for a series beside the program.
    step([this] { OpenStartFile(environment_.openedFile); });
  }
  for (GraphicalButton* button : tabButtons_) button->SetBackColor(kButtonBackAfterLoad);
  for (GraphicalButton* button : {chooseFileButton_, chooseFolderButton_, seriesButton_, addFileButton_,
                                  moveUpButton_, moveDownButton_, removeButton_}) {
    button->SetBackColor(kButtonBackAfterLoad);
  }
}

void Form1::OpenStartFile(const std::string& path) {
  const platform::PathHolds holds = platform::WhatIsAt(path);
  if (holds != platform::PathHolds::RegularFile) {
    const QString why = holds == platform::PathHolds::Nothing ? "找不到这个文件" : "这不是一个文件";
    ShowMessage(this, why + "：\r\n" + FromNative(path) + "\r\n请用“选择文件”或“合并*.001”重新选择。",
                Buttons::Ok, Icon::Exclamation);
    return;
  }
  if (Series::IsFirstPiece(FileNameOf(path))) {
    ListSeriesAtStart(FolderOf(path), path);
  } else {
    ChooseSplitSource(path);
  }
}

void Form1::ListSeriesAtStart(const std::string& folder, const std::string& firstPiece) {
  ShowTab(Tab::Join);
  // A failure here is the start-up's to say, as for its other steps.
  RunOperation([&] { ListSeries(Window(), state_, folder, firstPiece); });
}

void Form1::ClearOption(Option option) {
  optionBoxes_[static_cast<std::size_t>(option)]->SetValue(kUnchecked);
}

void Form1::SaveOptions() {
  OptionsRecord record;
  for (int i = 0; i < kOptionCount; ++i) {
    record.fields[i] = static_cast<std::int16_t>(optionBoxes_[i]->Value());
  }
  try {
    WriteOptions(OptionsPlaceOfProgram(), record);
  } catch (const Failure& failure) {
    ShowMessage(this,
                "无法保存用户选项文件。\r\n文件：" + FromNative(failure.Path()) + "\r\n原因：" +
                    FromNative(failure.Description()),
                Buttons::Ok, Icon::Exclamation);
  }
}

void Form1::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  SaveOptions();
  hide();
  if (environment_.endProgram) environment_.endProgram();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Ending in the middle of writing a file would leave it half done: the
  // operation stops at its next step, cleans up, and RunOperation ends the
  // program. The window goes at once: the clean-up of a long split (tens of
  // thousands of pieces to remove) takes seconds, and a window that stays
  // looks like one that did not hear the close.
  if (OperationRunning()) {
    stopRequested_ = true;
    event->ignore();
    hide();
    return;
  }
  event->accept();
  Form_Unload();
}

// --- Operations ------------------------------------------------------------

bool Form1::RunOperation(const std::function<void()>& work) {
  if (OperationRunning()) {
    QApplication::beep();
    return false;
  }
  ++operationDepth_;
  Window().SetBusyPointer(true);
  std::exception_ptr failure;
  try {
    work();
  } catch (const OperationStopped&) {
    // The window was closed meanwhile: the close takes its course below.
  } catch (...) {
    failure = std::current_exception();
  }
  Window().SetBusyPointer(false);
  --operationDepth_;
  // A close that came while the work ran ends the program now, also when the
  // work ended (or failed) before a step that would have stopped it.
  if (stopRequested_) {
    stopRequested_ = false;
    Form_Unload();
    return true;
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool Form1::Refused() {
  if (!OperationRunning()) return false;
  QApplication::beep();
  return true;
}

void Form1::FocusSink() { focusSink_->setFocus(); }

// --- Tabs, modes, flags ----------------------------------------------------

// Only which panel is in front changes while work runs; the panels it
// writes to stay as they are (no reset) until it has ended.
void Form1::ShowTab(Tab tab) {
  FocusSink();
  for (std::size_t i = 0; i < kTabCount; ++i) {
    panels_[i]->setVisible(static_cast<Tab>(i) == tab);
    tabButtons_[i]->setVisible(static_cast<Tab>(i) != tab);
  }
  switch (tab) {
    case Tab::Split:
      state_.mode = Mode::Split;
      if (state_.joinDone && !OperationRunning()) ResetPanels();
      break;
    case Tab::Join:
      state_.mode = Mode::SeriesJoin;
      if (state_.splitDone && !OperationRunning()) ResetPanels();
      break;
    case Tab::Help:
      helpTextLabel_->setText(form1_text::HelpText().replace('\r', '\n'));
      break;
    case Tab::Options:
      break;
  }
}

void Form1::ResetPanels() {
  state_.splitSource.clear();
  state_.splitFolder.clear();
  ShowSplitChoice();
  progressLabel_->hide();
  sizePrompt_->show();
  sizeBox_->setCurrentIndex(-1);
  sizeBox_->clearEditText();
  sizeChoice_ = -1;
  joinStatusLabel_->setText(form1_text::kJoinPrompt);
  destinationLabel_->show();
  state_.splitDone = false;
  state_.joinDone = false;
}

void Form1::ShowSplitChoice() {
  sourceLabel_->setText(state_.splitSource.empty() ? QString(form1_text::kSourcePrompt)
                                                   : FromNative(state_.splitSource));
  destinationLabel_->setText(state_.splitFolder.empty() ? QString(form1_text::kDestinationPrompt)
                                                        : FromNative(state_.splitFolder));
}

void Form1::HoverButton(GraphicalButton* button, QPointF at) {
  // The edges count as inside.
  const bool inside = at.x() >= 0 && at.x() <= button->width() && at.y() >= 0 &&
                      at.y() <= button->height();
  if (inside) {
    button->grabMouse();
    button->SetBackColor(kStartHover);
  } else {
    button->releaseMouse();
    button->SetBackColor(kStartBack);
  }
}

void Form1::ReleaseStartButton(GraphicalButton* button) {
  button->releaseMouse();
  button->SetBackColor(kStartBack);
}


// --- Split panel -----------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sizeBox_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) splitButton_->click();
    return false;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (!OperationRunning() && !DroppedFiles(drag->mimeData()).isEmpty()) {
      AcceptAsCopy(drag);
    } else {
      drag->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (files.isEmpty() || !AcceptAsCopy(drop) || Refused()) {
      drop->ignore();
      return true;
    }
    DropFiles(files);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::PickSplitSource() {
  if (Refused()) return;
  FocusSink();
  OpenSourcePicker();
}

void Form1::PickSplitFolder() {
  if (Refused()) return;
  FocusSink();
  if (!state_.splitSource.empty()) {
    OpenDestinationDialog();
    return;
  }
  ShowMessage(this, "请先选择要分割的文件。", Buttons::Ok, Icon::Information);
}

void Form1::StartSplit() {
  if (Refused()) return;
  FocusSink();
  ReleaseStartButton(splitButton_);
  sizePrompt_->hide();
  const int choice = sizeChoice_;
  const std::string source = state_.splitSource;
  const std::string folder = state_.splitFolder;
  if (choice >= 0 && choice < kSpanDisksEntry) {
    RunOperation([&] {
      SplitFixed(Window(), state_, source, {folder}, kSizeEntries[static_cast<std::size_t>(choice)].bytes);
    });
    return;
  }
  if (choice == kSpanDisksEntry) {
    destinationLabel_->hide();
    RunOperation([&] { SplitToFloppies(Window(), state_, *environment_.removableVolume, source); });
    return;
  }
  if (choice != -1) return;
  std::int32_t size = 0;
  try {
    size = TypedPieceSize(ToNative(sizeBox_->currentText()));
  } catch (const Failure&) {
    // Only a size past 32 bits fails here; the split shows its own failures.
    sizePrompt_->show();
    progressLabel_->hide();
    ShowMessage(this, "输入的分割值太大了。", Buttons::Ok, Icon::Exclamation, "注意！");
    return;
  }
  RunOperation([&] { SplitFixed(Window(), state_, source, {folder}, size); });
}

void Form1::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) ChooseSplitSource(ToNative(path));
  FocusSink();
}

void Form1::ChooseSplitSource(const std::string& path) {
  state_.splitSource = path;
  state_.splitFolder = FolderOf(path);
  ShowSplitChoice();
}

void Form1::ChooseSplitFolder(const std::string& folder) {
  state_.splitFolder = folder;
  ShowSplitChoice();
}

void Form1::SourcePickerCancelled() {
  if (state_.mode == Mode::SeriesJoin) {
    state_.mode = Mode::FreeJoin;
  } else if (state_.mode == Mode::FreeJoin) {
    state_.mode = Mode::SeriesJoin;
  }
}

// --- Join panel ------------------------------------------------------------

void Form1::PickSeries() {
  if (Refused()) return;
  FocusSink();
  CloseSourcePicker();
  state_.mode = Mode::SeriesJoin;
  OpenSourcePicker();
}

void Form1::PickFreeFile() {
  if (Refused()) return;
  FocusSink();
  CloseSourcePicker();
  state_.mode = Mode::FreeJoin;
  OpenSourcePicker();
}

void Form1::MoveEntryUp() {
  if (Refused()) return;
  FocusSink();
  trelvo::MoveEntryUp(state_.joinList);
}

void Form1::MoveEntryDown() {
  if (Refused()) return;
  FocusSink();
  trelvo::MoveEntryDown(state_.joinList);
}

void Form1::PickJoinDestination() {
  if (Refused()) return;
  FocusSink();
  ReleaseStartButton(joinButton_);
  if (!JoinCanStart(state_)) return;
  OpenDestinationDialog();
}

void Form1::RemoveOrClear(Qt::MouseButton button) {
  if (Refused()) return;
  FocusSink();
  // Left removes the selected entry, right clears the list.
  if (button == Qt::LeftButton) DeleteSelectedEntry(Window(), state_);
  if (button == Qt::RightButton) ClearJoinList(Window(), state_);
}

void Form1::ListClicked() {
  if (ListClickEnablesMoveButtons(state_)) {
    moveUpButton_->setEnabled(true);
    moveDownButton_->setEnabled(true);
  }
}

}  // namespace trelvo::ui
