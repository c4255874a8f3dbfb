#pragma once
// The join list box: a view of the program's join list. Rows are asked
// for when they are shown, so a series of any length lists at once; the
// selection goes both ways, the user's clicks into the list and the
// engine's choice onto the screen.

#include <QAbstractListModel>
#include <QListView>

#include "core/join_list.h"

namespace trelvo::ui {

class JoinListModel : public QAbstractListModel, private JoinListObserver {
 public:
  JoinListModel(JoinList& list, QListView* view);
  ~JoinListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void AboutToAppend(std::size_t first, std::size_t count) override;
  void Appended() override;
  void AboutToRemove(std::size_t row) override;
  void Removed() override;
  void Changed(std::size_t a, std::size_t b) override;
  void AboutToReset() override;
  void Reset() override;
  void SelectionChanged(int row) override;
  void ShowSelection(int row);
  // The user's selection, into the list.
  void Selected();

  JoinList& list_;
  QListView* view_;
  bool showing_ = false;  // while the view follows the list's selection
};

}  // namespace trelvo::ui
