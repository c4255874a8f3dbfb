#include "ui/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <exception>

#include "core/join_list.h"
#include "core/options_file.h"
#include "core/piece_names.h"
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
  // A closed dialog only hides, since it may still be running the handler
  // that closed it; it goes away when the next one opens.
  closeSourcePicker = [this] {
    FrmSelectFile* open = picker_;
    picker_ = nullptr;
    if (open != nullptr) {
      open->close();
      open->deleteLater();
    }
  };
  openSourcePicker = [this] {
    closeSourcePicker();
    picker_ = new FrmSelectFile(*this);
    picker_->Form_Load();
    picker_->show();
  };
  openDestinationDialog = [this] { saver_ = OpenDestinationDialog(*this, saver_); };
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

void Form1::ConnectHandlers() {
  for (int i = 1; i <= 4; ++i) {
    connect(tabButton[i], &QPushButton::clicked, this, [this, i] { Command_Click(i); });
  }
  connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  command9->onMouseUp = [this](Qt::MouseButton button) { Command9_MouseUp(button); };
  command3->onMouseMove = [this](QPointF at) {
    const Twips tw(logicalDpiX());
    Command3_MouseMove(tw.ToTwips(at.x()), tw.ToTwips(at.y()));
  };
  command8->onMouseMove = [this](QPointF at) {
    const Twips tw(logicalDpiX());
    Command8_MouseMove(tw.ToTwips(at.x()), tw.ToTwips(at.y()));
  };
  // A click on the entry that is already selected is a click all the same.
  connect(list1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
  connect(list1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
  connect(combo1, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { sizeChoice_ = index; });
  connect(combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { sizeChoice_ = -1; });
  // Keys reach the combo box, which has the focus; it hands them to its line
  // edit directly, past any filter there.
  combo1->installEventFilter(this);
  for (QWidget* target : {picture[1], static_cast<QWidget*>(label4), static_cast<QWidget*>(label5)}) {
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
  label7->setText("这是一个小巧好用的文件分割与\n合并工具，免费软件，随意使用。\n由 Trelvo 开发团队设计制作。");
  label2->setText("Version：  1.01");
  InitAppFolder();
  state_.joinList.paths.clear();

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
      ReportStartupFailure(failure.Number(), failure.Description());
    }
  };

  if (options) {
    try {
      for (int i = 0; i < kOptionCount; ++i) check[i + 1]->SetValue(options->fields[i]);
    } catch (const Failure& failure) {
      if (failure.Number() != err::InvalidProperty) throw;
      ShowMessage(this, form1_text::kDamagedOptions, Buttons::Ok, Icon::Exclamation);
      Form_Unload();
      return;
    }
  }
  labelPercent[2]->hide();
  command6->setEnabled(false);
  command7->setEnabled(false);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  FocusSink();
  step([this] { Command_Click(1); });
  step([this] {
    const std::string first = platform::FindFirstFile(appFolder_ + "*.001");
    if (first.empty()) return;
    Command_Click(2);
    RunOperation([&] { OpenSeries(Window(), state_, appFolder_, appFolder_ + first); });
  });
  for (int i = 1; i <= 4; ++i) tabButton[i]->SetBackColor(kButtonBackAfterLoad);
  for (GraphicalButton* button : {command1, command2, command4, command5, command6, command7, command9}) {
    button->SetBackColor(kButtonBackAfterLoad);
  }
}

void Form1::SaveOptions() {
  OptionsRecord record;
  for (int i = 0; i < kOptionCount; ++i) {
    record.fields[i] = static_cast<std::int16_t>(check[i + 1]->Value());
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
  // program.
  if (OperationRunning()) {
    stopRequested_ = true;
    event->ignore();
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

void Form1::FocusSink() { textTemp->setFocus(); }

// --- Tabs, modes, flags ----------------------------------------------------

void Form1::Command_Click(int index) {
  if (Refused()) return;
  FocusSink();
  if (index < 1 || index > 4) return;
  for (int i = 1; i <= 4; ++i) picture[i]->setVisible(i == index);
  for (int i = 1; i <= 4; ++i) tabButton[i]->setVisible(i != index);
  switch (index) {
    case 1:
      SetMode(1);
      if (state_.joinDone) ResetPanels();
      break;
    case 2:
      SetMode(2);
      if (state_.splitDone) ResetPanels();
      break;
    case 4:
      label8->setText(form1_text::HelpText().replace('\r', '\n'));
      break;
    default:
      break;
  }
}

void Form1::SetMode(int n) {
  switch (n) {
    case 1: state_.mode = Mode::Split; break;
    case 2: state_.mode = Mode::SeriesJoin; break;
    case 3: state_.mode = Mode::FreeJoin; break;
    default: state_.mode = Mode::None; break;
  }
}

void Form1::ResetPanels() {
  label4->setText(form1_text::kSourcePrompt);
  label5->setText(form1_text::kDestinationPrompt);
  labelPercent[2]->hide();
  labelPercent[1]->show();
  combo1->setCurrentIndex(-1);
  combo1->clearEditText();
  sizeChoice_ = -1;
  label6->setText(form1_text::kJoinPrompt);
  label5->show();
  state_.splitDone = false;
  state_.joinDone = false;
  state_.seriesLoaded = false;
}

void Form1::HoverButton(GraphicalButton* button, double xTwips, double yTwips) {
  const Twips tw(logicalDpiX());
  const bool inside = xTwips >= 0 && xTwips <= tw.ToTwips(button->width()) && yTwips >= 0 &&
                      yTwips <= tw.ToTwips(button->height());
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

void Form1::Command3_MouseMove(double xTwips, double yTwips) { HoverButton(command3, xTwips, yTwips); }
void Form1::Command8_MouseMove(double xTwips, double yTwips) { HoverButton(command8, xTwips, yTwips); }

// --- Split panel -----------------------------------------------------------

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == combo1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) Combo1_KeyPress(13);
    return false;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (!OperationRunning() && !DroppedFiles(drag->mimeData()).isEmpty()) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (!files.isEmpty() && !Refused()) {
      DropFiles(files);
      drop->acceptProposedAction();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::Combo1_KeyPress(int keyAscii) {
  if (keyAscii == 13) command3->click();
}

void Form1::Command1_Click() {
  if (Refused()) return;
  FocusSink();
  if (openSourcePicker) openSourcePicker();
}

void Form1::Command2_Click() {
  if (Refused()) return;
  FocusSink();
  if (label4->text() != form1_text::kSourcePrompt) {
    if (openDestinationDialog) openDestinationDialog();
    return;
  }
  ShowMessage(this, "请先选择要分割的文件。", Buttons::Ok, Icon::Information);
}

void Form1::Command3_Click() {
  if (Refused()) return;
  FocusSink();
  ReleaseStartButton(command3);
  labelPercent[1]->hide();
  const int choice = sizeChoice_;
  const std::string source = ToNative(label4->text());
  const std::string folder = ToNative(label5->text());
  if (choice >= 0 && choice < kSpanDisksEntry) {
    RunOperation([&] {
      SplitFixed(Window(), state_, source, folder, kSizeEntries[static_cast<std::size_t>(choice)].bytes);
    });
    return;
  }
  if (choice == kSpanDisksEntry) {
    label5->hide();
    RunOperation([&] { SplitToFloppies(Window(), state_, *environment_.removableVolume, source); });
    return;
  }
  if (choice != -1) return;
  try {
    const std::int32_t size = TypedPieceSize(ToNative(combo1->currentText()));
    RunOperation([&] { SplitFixed(Window(), state_, source, folder, size); });
  } catch (const Failure& failure) {
    if (failure.Number() == err::Overflow) {
      labelPercent[1]->show();
      labelPercent[2]->hide();
      ShowMessage(this, "输入的分割值太大了。", Buttons::Ok, Icon::Exclamation, "注意！");
    } else {
      ShowMessage(this, "在分割按钮的未知错误 " + QString::number(failure.Number()) + "请与作者联系。",
                  Buttons::Ok, Icon::None);
    }
  }
}

void Form1::DropFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    label4->setText(path);
    label5->setText(FromNative(FolderOf(ToNative(path))));
  }
  FocusSink();
}

// --- Join panel ------------------------------------------------------------

void Form1::Command4_Click() {
  if (Refused()) return;
  FocusSink();
  if (closeSourcePicker) closeSourcePicker();
  SetMode(2);
  if (openSourcePicker) openSourcePicker();
}

void Form1::Command5_Click() {
  if (Refused()) return;
  FocusSink();
  if (closeSourcePicker) closeSourcePicker();
  SetMode(3);
  if (openSourcePicker) openSourcePicker();
}

void Form1::Command6_Click() {
  if (Refused()) return;
  FocusSink();
  MoveEntryUp(Window(), state_);
}

void Form1::Command7_Click() {
  if (Refused()) return;
  FocusSink();
  MoveEntryDown(Window(), state_);
}

void Form1::Command8_Click() {
  if (Refused()) return;
  FocusSink();
  ReleaseStartButton(command8);
  if (!JoinCanStart(Window())) return;
  if (openDestinationDialog) openDestinationDialog();
}

void Form1::Command9_MouseUp(Qt::MouseButton button) {
  if (Refused()) return;
  FocusSink();
  const MouseButton which = button == Qt::LeftButton    ? MouseButton::Left
                            : button == Qt::RightButton ? MouseButton::Right
                                                        : MouseButton::Middle;
  DeleteOrClear(Window(), state_, which);
}

void Form1::List1_Click() {
  if (ListClickEnablesMoveButtons(state_)) {
    command6->setEnabled(true);
    command7->setEnabled(true);
  }
}

}  // namespace trelvo::ui
