/*
 * Adapts the JoinList to a Qt list model. It becomes the list's observer in the constructor and
 * stops being it in the destructor. The list's AboutTo and done notices map onto Qt's begin and
 * end calls, and the list's selection is shown again after a removal or reset. The user's
 * selections go to list_.Select, and showing_ stops the model's own changes to the view's
 * selection from echoing back.
 */
#include "ui/join_list_model.h"

#include <QItemSelectionModel>

#include "ui/strings.h"

namespace trelvo::ui {

JoinListModel::JoinListModel(JoinList& list, QListView* view)
    : QAbstractListModel(view), list_(list), view_(view) {
  // setModel comes first because it gives the view the selection model that the connect below
  // uses.
  view_->setModel(this);
  // Every row is one line of text: sizes need not be measured row by row.
  view_->setUniformItemSizes(true);
  list_.SetObserver(this);
  QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { Selected(); });
  ShowSelection(list_.Selected());
}

JoinListModel::~JoinListModel() { list_.SetObserver(nullptr); }

int JoinListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: no valid index has rows under it.
  return parent.isValid() ? 0 : static_cast<int>(list_.Count());
}

QVariant JoinListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() ||
      static_cast<std::size_t>(index.row()) >= list_.Count()) {
    return {};
  }
  return FromNative(list_.Text(static_cast<std::size_t>(index.row())));
}

void JoinListModel::AboutToAppend(std::size_t first, std::size_t count) {
  // For first 3 and count 2, Qt is told rows 3 to 4.
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void JoinListModel::Appended() { endInsertRows(); }

void JoinListModel::AboutToRemove(std::size_t row) {
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void JoinListModel::Removed() {
  endRemoveRows();
  ShowSelection(list_.Selected());
}

void JoinListModel::Changed(std::size_t a, std::size_t b) {
  // The two rows are signalled one at a time. A change to rows 2 and 7 then repaints just those
  // two rows, not rows 2 to 7.
  emit dataChanged(index(static_cast<int>(a)), index(static_cast<int>(a)));
  emit dataChanged(index(static_cast<int>(b)), index(static_cast<int>(b)));
}

void JoinListModel::AboutToReset() { beginResetModel(); }

void JoinListModel::Reset() {
  endResetModel();
  ShowSelection(list_.Selected());
}

void JoinListModel::SelectionChanged(int row) { ShowSelection(row); }

void JoinListModel::ShowSelection(int row) {
  // While this is set, the selectionChanged handler ignores what this method does to the view.
  showing_ = true;
  QItemSelectionModel* selection = view_->selectionModel();
  if (row < 0) {
    selection->clearSelection();
    // The current index is cleared too, without updating the selection, so no row keeps the focus
    // frame.
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  } else {
    const QModelIndex at = index(row);
    selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(at);
  }
  showing_ = false;
}

void JoinListModel::Selected() {
  if (showing_) return;
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  // Only the first selected row is passed on. An empty selection becomes -1.
  list_.Select(rows.isEmpty() ? -1 : rows.front().row());
}

}  // namespace trelvo::ui
