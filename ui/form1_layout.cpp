// Places the main window's controls as the layout tables give them. Within
// a container, controls listed earlier lie in front, so each container's
// controls are created back to front.

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListView>

#include "core/size_choice.h"
#include "ui/artwork.h"
#include "ui/form1.h"
#include "ui/join_list_model.h"

namespace trelvo::ui {
namespace {

const QColor kFormBack(255, 192, 128);
const QColor kPanelBack(255, 255, 255);
const QColor kButtonBack(224, 224, 224);
const QColor kStartBack(192, 192, 255);
const QColor kPromptFore(128, 128, 255);
const QColor kPathFore(255, 128, 128);

GraphicalButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                            const QRect& rect, const QColor& back,
                            const QString& tooltip = {}) {
  auto* button = new GraphicalButton(caption, parent);
  button->setObjectName(name);
  // The window's face, given outright: a button with a style sheet of its
  // own does not take it from its panel.
  button->setFont(SongFont(9));
  button->setGeometry(rect);
  button->SetBackColor(back);
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  return button;
}

QWidget* MakePanel(QWidget* parent, const QString& name, const QRect& rect) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  panel->setGeometry(rect);
  SetBackground(panel, kPanelBack);
  return panel;
}

}  // namespace

void Form1::BuildLayout() {
  // Every position and size below is a layout-table number passed through this Twips, which is
  // built from the window's horizontal logical DPI; the same object is handed to each Build step
  // so all parts are measured alike.
  const Twips tw(logicalDpiX());
  setObjectName("Form1");
  setWindowIcon(WindowIcon());
  setFont(SongFont(9));
  SetBackground(this, kFormBack);
  setFixedSize(tw(6600), tw(4455));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  // The tab captions and their left edges go by index, so Label(i) and Command(i) get the same
  // caption and rectangle; the Tab enum's order must match this order.
  const char* const tabs[] = {"分割", "合并", "选项", "帮助"};
  const int tabLeft[] = {240, 1200, 2160, 3120};
  for (std::size_t i = 0; i < kTabCount; ++i) {
    // The labels are created before the title frame and the tab buttons. Qt stacks later siblings
    // above earlier ones, so each label lies behind the button that covers its rectangle.
    tabLabels_[i] = MakeLabel(this, QString("Label(%1)").arg(i + 1), tabs[i],
                              tw.Rect(tabLeft[i], 1680, 975, 255), kPanelBack, kPromptFore, true,
                              SongFont(12, true));
  }
  BuildTitleFrame(tw);
  for (std::size_t i = 0; i < kTabCount; ++i) {
    tabButtons_[i] = MakeButton(this, QString("Command(%1)").arg(i + 1), tabs[i],
                                tw.Rect(tabLeft[i], 1680, 975, 255), kButtonBack);
    // This replaces the 9-point face MakeButton gave, so it must come after MakeButton.
    tabButtons_[i]->setFont(SongFont(10.5));
  }

  // Its top is at 5160, which lies below the fixed height of 4455 set above, so this edit box sits
  // outside the window's visible area.
  focusSink_ = new QLineEdit("Text2", this);
  focusSink_->setObjectName("TextTemp");
  focusSink_->setGeometry(tw.Rect(2520, 5160, 4215, 270));

  // All four panels share one rectangle and are stacked on each other. Their top, 1920, is 15
  // units above the tab buttons' bottom edge, 1680 + 255. Because the panels are created later,
  // they lie over that strip.
  for (std::size_t i = 0; i < kTabCount; ++i) {
    panels_[i] = MakePanel(this, QString("Picture%1").arg(i + 1), tw.Rect(240, 1920, 6135, 2295));
  }
  BuildSplitPanel(tw);
  BuildJoinPanel(tw);
  BuildOptionsPanel(tw);
  BuildHelpPanel(tw);
}

void Form1::BuildTitleFrame(const Twips& tw) {
  auto* frame = new QFrame(this);
  frame->setObjectName("Frame1");
  // The top of -120 pushes the frame's upper border above the window's edge. Its height of 1575
  // ends it above the tab row at 1680.
  frame->setGeometry(tw.Rect(0, -120, 6615, 1575));
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  SetBackground(frame, QColor(255, 224, 192));

  versionLabel_ = MakeLabel(frame, "Label2", "", tw.Rect(720, 1200, 2055, 255), std::nullopt,
                     QColor(192, 64, 0), false, SongFont(10.5, true));
  QFont brand;
  // The families are tried in this order, so a machine without the first face falls back to the
  // next one.
  brand.setFamilies({"Abadi MT Condensed", "DejaVu Sans Condensed", "DejaVu Sans"});
  brand.setPointSizeF(15);
  brand.setBold(true);
  brand.setItalic(true);
  brandLabel_ = MakeLabel(frame, "Label3", "Brellumine", tw.Rect(3480, 360, 2775, 375), std::nullopt,
                     QColor(128, 64, 0), false, brand);

  titlePicture_ = new QLabel(frame);
  titlePicture_->setObjectName("Image1");
  titlePicture_->setGeometry(tw.Rect(240, 240, 2895, 975));
  titlePicture_->setScaledContents(true);
  // The pixmap is asked for at twice the label's pixel size, and setScaledContents draws it shrunk
  // into the label.
  titlePicture_->setPixmap(TitlePicture(titlePicture_->size() * 2));

  auto* line = new DashDotDotLine(frame);
  line->setObjectName("Line1");
  // The width comes from the difference of two converted edges rather than from converting 3360 by
  // itself. This keeps the right end at exactly tw(6480) whatever rounding tw does. The line is 3
  // pixels tall, and the -1 centres it on tw(720).
  line->setGeometry(tw(3120), tw(720) - 1, tw(6480) - tw(3120), 3);

  blurbLabel_ = MakeLabel(frame, "Label7", "", tw.Rect(3600, 840, 2895, 615), std::nullopt,
                     QColor(0, 128, 0), false);
}

void Form1::BuildSplitPanel(const Twips& tw) {
  QWidget* panel = PanelOf(Tab::Split);
  // The panel and both path labels accept drops; the header routes their drops to the one
  // DropFiles handler.
  panel->setAcceptDrops(true);
  sizeCaption_ = MakeLabel(panel, "Label1", "分割大小(KB)：", tw.Rect(2280, 1560, 1455, 255),
                     std::nullopt, kPromptFore, false);
  sourceLabel_ = StyleLabel(new PathLabel(panel), "Label4", form1_text::kSourcePrompt,
                            tw.Rect(120, 360, 5055, 495), std::nullopt, kPathFore, true);
  destinationLabel_ = StyleLabel(new PathLabel(panel), "Label5", form1_text::kDestinationPrompt,
                                 tw.Rect(120, 960, 5055, 495), std::nullopt, kPathFore, true);
  sourceLabel_->setAcceptDrops(true);
  destinationLabel_->setAcceptDrops(true);
  const QColor grey(128, 128, 128);
  // The piece counter and the size prompt share one rectangle. The prompt is created later, so it
  // lies in front of the counter, and the progress label sits just above them both.
  pieceCounter_ = StyleLabel(new DigitsLabel(panel), "LabelPercent(3)", "1",
                             tw.Rect(120, 1920, 2055, 255), grey, QColor(192, 192, 255), true,
                             SongFont(14.25));
  progressLabel_ = MakeLabel(panel, "LabelPercent(2)", "请稍等...", tw.Rect(120, 1680, 2055, 180),
                             grey, QColor(255, 192, 192), true);
  sizePrompt_ = MakeLabel(panel, "LabelPercent(1)", form1_text::kSizePrompt,
                          tw.Rect(120, 1920, 2055, 255), kPanelBack, kPromptFore, true);
  chooseFileButton_ = MakeButton(panel, "Command1", "选择文件", tw.Rect(5280, 240, 615, 495),
                                 kButtonBack);
  chooseFolderButton_ = MakeButton(panel, "Command2", "保存<--", tw.Rect(5280, 840, 615, 495),
                                   kButtonBack);

  sizeBox_ = new QComboBox(panel);
  sizeBox_->setObjectName("Combo1");
  sizeBox_->setGeometry(tw.Rect(2280, 1800, 2175, 300));
  sizeBox_->setEditable(true);
  // A typed size stays in the edit field only, and the list of entries never grows.
  sizeBox_->setInsertPolicy(QComboBox::NoInsert);
  // A typed size is read as typed: inline completion would turn "1" into
  // the first entry that starts with it.
  sizeBox_->setCompleter(nullptr);
  // The entries come from kSizeEntries in their table order, so an entry's index here is its index
  // in that table.
  for (const auto& entry : kSizeEntries) sizeBox_->addItem(QString::fromUtf8(entry.text));
  // The box starts with no entry chosen and an empty edit field, so the size prompt beside it is
  // what the user sees first.
  sizeBox_->setCurrentIndex(-1);
  sizeBox_->clearEditText();

  splitButton_ = MakeButton(panel, "Command3", "开始分割(&G)", tw.Rect(4680, 1680, 1335, 495),
                            kStartBack);
  // With mouse tracking on, the start button gets move events even while no mouse button is
  // pressed, which hovering needs.
  splitButton_->setMouseTracking(true);
}

void Form1::BuildJoinPanel(const Twips& tw) {
  QWidget* panel = PanelOf(Tab::Join);
  joinStatusLabel_ = MakeLabel(panel, "Label6", form1_text::kJoinPrompt, tw.Rect(120, 120, 4575, 255),
                     std::nullopt, kPromptFore, false);
  joinListView_ = new QListView(panel);
  joinListView_->setObjectName("List1");
  // The model is parented to the list view, so it is destroyed with the view. It is built over
  // state_.joinList, so the list must outlive the window.
  new JoinListModel(state_.joinList, joinListView_);
  joinListView_->setGeometry(tw.Rect(120, 360, 4095, 1650));
  joinListView_->setSelectionMode(QAbstractItemView::SingleSelection);
  joinListView_->setItemDelegate(new RoomyRows(joinListView_));
  // Only the Base and Text roles change: white rows with the path colour, copied from the view's
  // own palette.
  QPalette palette = joinListView_->palette();
  palette.setColor(QPalette::Base, kPanelBack);
  palette.setColor(QPalette::Text, kPathFore);
  joinListView_->setPalette(palette);

  seriesButton_ = MakeButton(panel, "Command4", "合并*.001", tw.Rect(4920, 120, 975, 375),
                             kButtonBack, "选择被本软件所分割的文件来进行合并");
  addFileButton_ = MakeButton(panel, "Command5", "任意合并", tw.Rect(4920, 600, 975, 255),
                              kButtonBack, "选择其他任意的文件来进行合并");
  moveUpButton_ = MakeButton(panel, "Command6", "上移", tw.Rect(4920, 840, 975, 255), kButtonBack,
                             "向上替换");
  moveDownButton_ = MakeButton(panel, "Command7", "下移", tw.Rect(4920, 1080, 975, 255),
                               kButtonBack, "向下替换");
  joinButton_ = MakeButton(panel, "Command8", "开始合并(&G)", tw.Rect(4680, 1680, 1335, 495),
                           kStartBack);
  joinButton_->setMouseTracking(true);
  removeButton_ = MakeButton(panel, "Command9", "删除/清空", tw.Rect(4920, 1320, 975, 255),
                             kButtonBack, "左键：删除选中项   右键：清空整个列表");
}

void Form1::BuildOptionsPanel(const Twips& tw) {
  // The designed field is each box's value as first built; the rows follow the Option order, and
  // optionBoxes_ is indexed by that order.
  const struct {
    const char* caption;
    int left, top, width;
    int designed;
  } boxes[kOptionCount] = {
      {"分割前显示文件个数 ", 240, 360, 2055, kChecked},
      {"生成合并批处理文件", 240, 840, 2055, kUnchecked},
      {"合并完成后删除原文件", 240, 1320, 2175, kUnchecked},
      {"分割完成后删除原文件", 240, 1800, 2175, kUnchecked},
      {"校验", 2880, 360, 855, kChecked},
      {"分割或合并完成后退出", 2880, 840, 2175, kUnchecked},
  };
  // The loop runs backwards so that Check1 is created last and lies in front, which keeps the rule
  // that earlier-listed controls lie on top.
  for (int i = kOptionCount - 1; i >= 0; --i) {
    auto*& box = optionBoxes_[static_cast<std::size_t>(i)];
    box = new OptionCheckBox(boxes[i].caption, PanelOf(Tab::Options));
    box->setObjectName(QString("Check%1").arg(i + 1));
    box->setGeometry(tw.Rect(boxes[i].left, boxes[i].top, boxes[i].width, 255));
    // Each box gets its colours through its own style sheet. The panel's background is set by
    // SetBackground, not by a style sheet.
    box->setStyleSheet(QString("QCheckBox { background-color: %1; color: %2; }")
                           .arg(kPanelBack.name(), kPathFore.name()));
    box->SetValue(boxes[i].designed);
  }
}

void Form1::BuildHelpPanel(const Twips& tw) {
  QWidget* panel = PanelOf(Tab::Help);
  // The rounded shape is created before Label8, so the label's text is drawn over it. The label's
  // rectangle lies inside the shape's.
  auto* shape = new RoundedShape(QColor(255, 255, 192), panel);
  shape->setObjectName("Shape1");
  shape->setGeometry(tw.Rect(480, 240, 5175, 1815));
  helpTextLabel_ = MakeLabel(panel, "Label8", "", tw.Rect(1080, 480, 4095, 1455), std::nullopt,
                     QColor(0, 0, 0), false);
}

}  // namespace trelvo::ui
