#pragma once
// The few kinds of control the main window needs beyond Qt's own, and the
// conversion from the layout's twips to pixels.

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace trelvo::ui {

// Twips (1,440 to the inch) at the screen's logical resolution.
class Twips {
 public:
  explicit Twips(int dpi) : dpi_(dpi) {}
  int operator()(int twips) const { return (twips * dpi_ + 720) / 1440; }
  QRect Rect(int left, int top, int width, int height) const {
    return QRect((*this)(left), (*this)(top), (*this)(width), (*this)(height));
  }

 private:
  int dpi_;
};

// "宋体" where the machine has it, otherwise a Simplified Chinese serif.
QFont SongFont(double points, bool bold = false);

// A push button drawn in a back colour of its own; it also reports mouse
// moves and the release of any mouse button.
class GraphicalButton : public QPushButton {
 public:
  GraphicalButton(const QString& caption, QWidget* parent);
  void SetBackColor(const QColor& color);
  // The caption as designed; the text shown may be broken into lines to fit
  // a narrow button, as graphical buttons do.
  QString Caption() const { return caption_; }
  QColor BackColor() const { return backColor_; }

  std::function<void(QPointF)> onMouseMove;
  std::function<void(Qt::MouseButton)> onMouseUp;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void WrapCaption();

  QString caption_;
  QColor backColor_;
};

// A check box that holds 0 (cleared), 1 (set) or 2 (greyed) and refuses any
// other value with failure 380.
class OptionCheckBox : public QCheckBox {
 public:
  OptionCheckBox(const QString& caption, QWidget* parent);
  void SetValue(int value);
  int Value() const;

  // Asked before a click or key changes the box; true keeps it as it is.
  std::function<bool()> refuses;

 protected:
  // A click moves between set and cleared; greyed comes only from the file.
  void nextCheckState() override;
};

// A label as the layout describes it: transparent when `back` is empty.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& rect,
                  std::optional<QColor> back, const QColor& fore, bool centred,
                  std::optional<QFont> font = std::nullopt);
// The same for a new label of a kind of its own.
template <typename Label>
Label* StyleLabel(Label* label, const QString& name, const QString& text, const QRect& rect,
                 std::optional<QColor> back, const QColor& fore, bool centred,
                 std::optional<QFont> font = std::nullopt);

// A label for a path in a box of fixed size: the path breaks anywhere, and
// when it still does not fit, its middle gives way to "…" so that the file
// name stays in sight; the tooltip then shows it whole. text() is the whole
// path.
class PathLabel : public QLabel {
 public:
  explicit PathLabel(QWidget* parent) : QLabel(parent) {}
  // What is drawn: the text, or the text with its middle elided.
  QString ShownText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int Flags(const QString& text) const;
  bool Fits(const QString& text, int flags) const;
};

// A label for a number in a font taller than its box: the digits are
// centred by their own height, which fits, not by the font's line height,
// which does not.
class DigitsLabel : public QLabel {
 public:
  explicit DigitsLabel(QWidget* parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// List rows tall enough for the parts of the text below the baseline (an
// underscore), which the font's own line height may leave out.
class RoomyRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A horizontal dash-dot-dot line across its whole width.
class DashDotDotLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A filled rounded rectangle.
class RoundedShape : public QWidget {
 public:
  RoundedShape(const QColor& fill, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
};

// Fills a widget with a plain colour.
void SetBackground(QWidget* widget, const QColor& color);

}  // namespace trelvo::ui
