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
#include "platform/version.h"
#include "ui/widgets.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;

namespace trelvo::ui {

namespace form1_text {
inline constexpr const char* kCaption = "Ombrisk（Trelvo）V" TRELVO_VERSION "  For 98/Me/2000/XP (标准版!)";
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
    // The program was installed (platform::InstalledProgram): its options
    // never go into its folder.
    bool installed = false;
    // The file the program was started with, empty for none: a first piece
    // opens its series on the join panel, any other file becomes the split
    // source.
    std::string openedFile = {};
  };

  Form1(AppState& state, Environment environment);
  ~Form1() override;

  // Start-up and shutdown.
  void Form_Load();
  void Form_Unload();
  bool IsUnloaded() const { return unloaded_; }
  const std::string& AppFolder() const { return appFolder_; }

  // The drop handlers of Picture1, Label4 and Label5 are one and the same.
  void DropFiles(const QStringList& paths);

  // What the dialogs tell the window.
  // The file to split; its pieces go beside it until another folder is chosen.
  void ChooseSplitSource(const std::string& path);
  // The folder of the split's pieces (ends in a separator).
  void ChooseSplitFolder(const std::string& folder);
  // The source picker closed without OK: a join picker leaves the other
  // kind of join in force.
  void SourcePickerCancelled();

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
  // An option the work switches off, as the user sees it.
  void ClearOption(Option option);

  // True while a split, join or series load runs; a second one is refused.
  bool OperationRunning() const { return operationDepth_ > 0; }
  // Runs `work` as an operation: hourglass shown, other operations refused.
  // Returns false (and runs nothing) when one is running already. A close of
  // the window meanwhile stops `work` at its next step (OperationStopped),
  // and the window is then unloaded as a close when idle does.
  bool RunOperation(const std::function<void()>& work);

  // The dialogs that are open, or null.
  FrmSelectFile* SourcePicker() const;
  FrmSaveFile* DestinationDialog() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Operations;
  friend class Operations;

  // The four panels, in the order of their tabs.
  enum class Tab { Split, Join, Options, Help };
  static constexpr std::size_t kTabCount = 4;
  QWidget* PanelOf(Tab tab) const { return panels_[static_cast<std::size_t>(tab)]; }

  void BuildLayout();
  void BuildTitleFrame(const Twips& tw);
  void BuildSplitPanel(const Twips& tw);
  void BuildJoinPanel(const Twips& tw);
  void BuildOptionsPanel(const Twips& tw);
  void BuildHelpPanel(const Twips& tw);
  void ConnectHandlers();

  void InitAppFolder();
  OptionsPlace OptionsPlaceOfProgram() const {
    return {appFolder_, environment_.userSettingsFolder, environment_.installed};
  }
  void SaveOptions();
  void FocusSink();
  void HoverButton(GraphicalButton* button, QPointF at);
  void ReleaseStartButton(GraphicalButton* button);
  void ReportStartupFailure(int number, const std::string& description);
  // The file the program was started with (Environment::openedFile).
  void OpenStartFile(const std::string& path);
  // The join panel with the series of `firstPiece` listed.
  void ListSeriesAtStart(const std::string& folder, const std::string& firstPiece);
  bool Refused();

  // Each opener closes its dialog if open and opens it anew.
  void OpenSourcePicker();
  void CloseSourcePicker();
  void OpenDestinationDialog();

  // Tabs and the status flags.
  void ShowTab(Tab tab);
  void ResetPanels();
  // The split source and folder labels show the model.
  void ShowSplitChoice();

  // Split panel.
  void PickSplitSource();
  void PickSplitFolder();
  void StartSplit();

  // Join panel.
  void PickSeries();
  void PickFreeFile();
  void MoveEntryUp();
  void MoveEntryDown();
  void PickJoinDestination();
  void RemoveOrClear(Qt::MouseButton button);
  void ListClicked();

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

  // The controls; each has its layout name as object name (in brackets).
  std::array<QWidget*, kTabCount> panels_{};          // Picture1 … Picture4
  std::array<GraphicalButton*, kTabCount> tabButtons_{};  // Command(1) … Command(4)
  std::array<QLabel*, kTabCount> tabLabels_{};        // Label(1) … Label(4)
  std::array<OptionCheckBox*, kOptionCount> optionBoxes_{};  // Check1 … Check6, by Option
  QLabel* sizeCaption_ = nullptr;        // Label1
  QLabel* versionLabel_ = nullptr;       // Label2
  QLabel* brandLabel_ = nullptr;         // Label3
  PathLabel* sourceLabel_ = nullptr;     // Label4
  PathLabel* destinationLabel_ = nullptr;  // Label5
  QLabel* joinStatusLabel_ = nullptr;    // Label6
  QLabel* blurbLabel_ = nullptr;         // Label7
  QLabel* helpTextLabel_ = nullptr;      // Label8
  QLabel* titlePicture_ = nullptr;       // Image1
  QLabel* sizePrompt_ = nullptr;         // LabelPercent(1)
  QLabel* progressLabel_ = nullptr;      // LabelPercent(2)
  QLabel* pieceCounter_ = nullptr;       // LabelPercent(3)
  QComboBox* sizeBox_ = nullptr;         // Combo1
  QListView* joinListView_ = nullptr;    // List1
  QLineEdit* focusSink_ = nullptr;       // TextTemp
  GraphicalButton* chooseFileButton_ = nullptr;    // Command1
  GraphicalButton* chooseFolderButton_ = nullptr;  // Command2
  GraphicalButton* splitButton_ = nullptr;         // Command3
  GraphicalButton* seriesButton_ = nullptr;        // Command4
  GraphicalButton* addFileButton_ = nullptr;       // Command5
  GraphicalButton* moveUpButton_ = nullptr;        // Command6
  GraphicalButton* moveDownButton_ = nullptr;      // Command7
  GraphicalButton* joinButton_ = nullptr;          // Command8
  GraphicalButton* removeButton_ = nullptr;        // Command9
};

}  // namespace trelvo::ui
