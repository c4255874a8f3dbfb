#pragma once
// The main window: title frame, four tab buttons and the split, join,
// options and help panels.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/app_state.h"
#include "core/options_file.h"
#include "core/window_ops.h"
#include "platform/removable_volume.h"
#include "ui/widgets.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace trelvo::ui {

namespace form1_text {
inline constexpr const char* kCaption = "Ombrisk（Trelvo）V1.01  For 98/Me/2000/XP (标准版!)";
inline constexpr const char* kSourcePrompt = "点击“选择文件”按钮选择或者直接把文件拖到此处！";
inline constexpr const char* kDestinationPrompt = "点击“保存”按钮选择分割后文件的保存路径！";
inline constexpr const char* kJoinPrompt = "点击“合并*.001”按钮合并被本软件切割的文件！";
inline constexpr const char* kSizePrompt = "输入或选择分割大小-->";
inline constexpr const char* kDamagedOptions = "Trelvo.Opx 用户选项文件已被破坏，请重新启动本软件。";
QString HelpText();
}  // namespace form1_text

class FrmSaveFile;
class FrmSelectFile;

class Form1 : public QWidget {
 public:
  struct Environment {
    // The folder of the program (without trailing separator but at the root).
    std::string executableFolder;
    // Where the options go when the program's folder cannot take them.
    std::string userSettingsFolder;
    // Ends the program at once; the window has been unloaded.
    std::function<void()> endProgram = nullptr;
    // Where a split over removable disks writes; the machine's own when null.
    std::shared_ptr<platform::RemovableVolume> removableVolume = nullptr;
  };

  Form1(AppState& state, Environment environment);
  ~Form1() override;

  // Start-up and shutdown.
  void Form_Load();
  void Form_Unload();
  bool IsUnloaded() const { return unloaded_; }
  const std::string& AppFolder() const { return appFolder_; }

  // Tabs, modes and the status flags.
  void Command_Click(int index);
  void SetMode(int n);
  void ResetPanels();
  void Command3_MouseMove(double xTwips, double yTwips);
  void Command8_MouseMove(double xTwips, double yTwips);

  // Split panel.
  void Combo1_KeyPress(int keyAscii);
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  // The drop handlers of Picture1, Label4 and Label5 are one and the same.
  void DropFiles(const QStringList& paths);

  // Join panel.
  void Command4_Click();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Command8_Click();
  void Command9_MouseUp(Qt::MouseButton button);
  void List1_Click();

  // What the engine sees of this window.
  WindowOps& Window();
  // While one lives, the engine's messages belong to a dialog of this
  // window instead of the window itself.
  class MessagesBelongTo {
   public:
    MessagesBelongTo(Form1& form, QWidget* owner);
    ~MessagesBelongTo();
    MessagesBelongTo(const MessagesBelongTo&) = delete;
    MessagesBelongTo& operator=(const MessagesBelongTo&) = delete;

   private:
    Form1& form_;
    QPointer<QWidget> previous_;
  };
  AppState& State() { return state_; }

  // True while a split, join or series load runs; a second one is refused.
  bool OperationRunning() const { return operationDepth_ > 0; }
  // Runs `work` as an operation: hourglass shown, other operations refused.
  // Returns false (and runs nothing) when one is running already. A close of
  // the window meanwhile stops `work` at its next step (OperationStopped),
  // and the window is then unloaded as a close when idle does.
  bool RunOperation(const std::function<void()>& work);

  // The dialogs. Each opener closes its dialog if open and opens it anew;
  // tests may replace them.
  std::function<void()> openSourcePicker;
  std::function<void()> closeSourcePicker;
  std::function<void()> openDestinationDialog;
  // The dialogs that are open, or null.
  FrmSelectFile* SourcePicker() const;
  FrmSaveFile* DestinationDialog() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Operations;
  friend class Operations;

  void BuildLayout();
  void BuildTitleFrame(const Twips& tw);
  void BuildSplitPanel(const Twips& tw);
  void BuildJoinPanel(const Twips& tw);
  void BuildOptionsPanel(const Twips& tw);
  void BuildHelpPanel(const Twips& tw);
  void ConnectHandlers();

  void InitAppFolder();
  OptionsPlace OptionsPlaceOfProgram() const {
    return {appFolder_, environment_.userSettingsFolder};
  }
  void ApplyOptions();
  void SaveOptions();
  void FocusSink();
  void HoverButton(GraphicalButton* button, double xTwips, double yTwips);
  void ReleaseStartButton(GraphicalButton* button);
  void ReportStartupFailure(int number, const std::string& description);
  bool Refused();

  AppState& state_;
  Environment environment_;
  std::unique_ptr<Operations> operations_;
  std::string appFolder_;
  bool unloaded_ = false;
  int operationDepth_ = 0;
  bool stopRequested_ = false;  // the window was closed during an operation
  int sizeChoice_ = -1;
  QPointer<QWidget> messageOwner_;
  QPointer<FrmSelectFile> picker_;
  QPointer<FrmSaveFile> saver_;

 public:
  // The controls, named as in the layout.
  std::array<QWidget*, 5> picture{};             // Picture1 … Picture4 (index 0 unused)
  std::array<GraphicalButton*, 5> tabButton{};   // Command(1) … Command(4)
  std::array<QLabel*, 5> tabLabel{};             // Label(1) … Label(4)
  std::array<QLabel*, 4> labelPercent{};         // LabelPercent(1) … (3)
  std::array<OptionCheckBox*, 7> check{};        // Check1 … Check6
  QLabel* label1 = nullptr;
  QLabel* label2 = nullptr;
  QLabel* label3 = nullptr;
  PathLabel* label4 = nullptr;
  PathLabel* label5 = nullptr;
  QLabel* label6 = nullptr;
  QLabel* label7 = nullptr;
  QLabel* label8 = nullptr;
  QLabel* image1 = nullptr;
  QComboBox* combo1 = nullptr;
  QListWidget* list1 = nullptr;
  QLineEdit* textTemp = nullptr;
  GraphicalButton* command1 = nullptr;
  GraphicalButton* command2 = nullptr;
  GraphicalButton* command3 = nullptr;
  GraphicalButton* command4 = nullptr;
  GraphicalButton* command5 = nullptr;
  GraphicalButton* command6 = nullptr;
  GraphicalButton* command7 = nullptr;
  GraphicalButton* command8 = nullptr;
  GraphicalButton* command9 = nullptr;
};

}  // namespace trelvo::ui
