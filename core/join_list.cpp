/*
 * Keeps the join's list of files in one of two forms. The series form stores the loaded Series,
 * the row count and the number of pieces loaded, plus an order vector that stays empty while rows
 * are pieces 1 to n in sequence and is spelled out on the first Remove or Swap; while it is empty,
 * count_ equals loaded_. The free form stores each path with a flag for rows that came from a
 * series. Every change tells the observer before and after.
 */
#include "core/join_list.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/piece_names.h"
#include "platform/files.h"

namespace trelvo {
namespace {

// Paths of up to 37 UTF-16 units show whole; longer ones keep a head of at most 10 units.
constexpr std::size_t kLongestWholePath = 37;
constexpr std::size_t kShownHead = 10;

// A string cut into characters, each with its size in UTF-16 units. A byte
// that is not valid UTF-8 counts as one unit of its own.
struct Character {
  std::string bytes;
  std::size_t units;
};

std::vector<Character> Characters(const std::string& text) {
  std::vector<Character> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. Any other lead, a sequence cut off by the end, or a following byte not of the form
    // 10xxxxxx falls back to one byte.
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3
                                     : lead >> 3 == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    // Only four-byte sequences encode code points that UTF-16 writes as a surrogate pair, hence
    // two units.
    chars.push_back({text.substr(i, length), length == 4 ? 2u : 1u});
    i += length;
  }
  return chars;
}

std::size_t Units(const std::vector<Character>& chars) {
  std::size_t units = 0;
  for (const auto& c : chars) units += c.units;
  return units;
}

}  // namespace

std::string FreeEntryText(const std::string& path) {
  const auto chars = Characters(path);
  if (Units(chars) <= kLongestWholePath) return path;

  std::string text;
  std::size_t units = 0;
  for (const auto& c : chars) {
    // Whole characters only: a pair that would pass the 10 units is left out rather than split.
    if (units + c.units > kShownHead) break;
    text += c.bytes;
    units += c.units;
  }
  text += std::string("....") + platform::kSeparator + "...." + platform::kSeparator;

  // The tail takes from the end as many units as the file name has, so a 50-unit path ending in
  // report.txt shows its first 10 units, "....", a separator, "....", a separator and report.txt.
  const std::size_t tailUnits = Units(Characters(FileNameOf(path)));
  std::string tail;
  units = 0;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (units + it->units > tailUnits) break;
    tail.insert(0, it->bytes);
    units += it->units;
  }
  return text + tail;
}


JoinList::JoinList(const JoinList& other)
    : seriesFolder(other.seriesFolder),
      seriesBatchPath(other.seriesBatchPath),
      seriesCrcPath(other.seriesCrcPath),
      seriesSfvPath(other.seriesSfvPath),
      series_(other.series_),
      loadedSeries_(other.loadedSeries_),
      count_(other.count_),
      loaded_(other.loaded_),
      order_(other.order_),
      entries_(other.entries_),
      selected_(other.selected_) {}

JoinList& JoinList::operator=(const JoinList& other) {
  if (this == &other) return *this;
  // The observer is this list's own, and it is not copied from `other`, so the view bound here
  // hears AboutToReset before and Reset and the new selection after.
  JoinListObserver* observer = observer_;
  if (observer) observer->AboutToReset();
  JoinList copy(other);
  seriesFolder = std::move(copy.seriesFolder);
  seriesBatchPath = std::move(copy.seriesBatchPath);
  seriesCrcPath = std::move(copy.seriesCrcPath);
  seriesSfvPath = std::move(copy.seriesSfvPath);
  series_ = copy.series_;
  loadedSeries_ = std::move(copy.loadedSeries_);
  count_ = copy.count_;
  loaded_ = copy.loaded_;
  order_ = std::move(copy.order_);
  entries_ = std::move(copy.entries_);
  selected_ = copy.selected_;
  if (observer) {
    observer->Reset();
    observer->SelectionChanged(selected_);
  }
  return *this;
}

void JoinList::StartSeries(Series series) {
  Clear();
  if (observer_) observer_->AboutToAppend(0, 1);
  series_ = true;
  loadedSeries_ = std::move(series);
  count_ = loaded_ = 1;
  if (observer_) observer_->Appended();
}

void JoinList::AppendSeriesPieces(std::size_t count) {
  if (count == 0) return;
  if (observer_) observer_->AboutToAppend(Count(), count);
  for (std::size_t i = 0; i < count; ++i) {
    // A spelled-out order gets loaded_ + 1 before loaded_ advances, so each new row is the next
    // unloaded piece; while the order is empty, new rows are simply the next numbers.
    if (!order_.empty()) order_.push_back(loaded_ + 1);
    ++count_;
    ++loaded_;
  }
  if (observer_) observer_->Appended();
}

void JoinList::AppendFree(std::string path) {
  // The first free path turns a series into a free list: each row's path is kept in its current
  // order and marked to show as a name.
  if (series_) {
    // The series' rows keep showing their names.
    std::vector<FreeEntry> entries;
    entries.reserve(Count() + 1);
    for (std::size_t row = 0; row < Count(); ++row) entries.push_back({Path(row), true});
    entries_ = std::move(entries);
    series_ = false;
    order_.clear();
    count_ = loaded_ = 0;
  }
  if (observer_) observer_->AboutToAppend(Count(), 1);
  entries_.push_back({std::move(path), false});
  if (observer_) observer_->Appended();
}

void JoinList::Remove(std::size_t row) {
  if (observer_) observer_->AboutToRemove(row);
  if (series_) {
    SpellOutOrder();
    // Spelling out the order first keeps the gap: removing row 1 of pieces 1, 2, 3 leaves order 1,
    // 3 and count_ 2, while loaded_ stays 3.
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(row));
    --count_;
  } else {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
  }
  const int removed = static_cast<int>(row);
  // A removed selected row clears the selection; a selected row after it moves back by one.
  if (selected_ == removed) selected_ = -1;
  if (selected_ > removed) --selected_;
  if (observer_) observer_->Removed();
}

void JoinList::Swap(std::size_t a, std::size_t b) {
  if (series_) {
    SpellOutOrder();
    std::swap(order_[a], order_[b]);
  } else {
    std::swap(entries_[a], entries_[b]);
  }
  if (observer_) observer_->Changed(a, b);
}

void JoinList::Truncate(std::size_t count) {
  if (count >= Count()) return;
  if (observer_) observer_->AboutToReset();
  if (!series_) {
    entries_.resize(count);
  } else {
    // With the order implicit, loaded_ follows count_, so AgainstSeries still reads Same; with a
    // spelled-out order, loaded_ stays and the list reads as Changed.
    if (!order_.empty()) order_.resize(count);
    count_ = static_cast<std::int64_t>(count);
    if (order_.empty()) loaded_ = count_;
  }
  if (selected_ >= static_cast<int>(count)) selected_ = -1;
  if (observer_) observer_->Reset();
}

void JoinList::Clear() {
  if (observer_) observer_->AboutToReset();
  series_ = false;
  count_ = loaded_ = 0;
  order_.clear();
  entries_.clear();
  selected_ = -1;
  if (observer_) observer_->Reset();
}

std::string JoinList::Path(std::size_t row) const {
  if (!series_) return entries_[row].path;
  return loadedSeries_.PiecePath(NumberAt(row));
}

std::string JoinList::Text(std::size_t row) const {
  if (!series_ && !entries_[row].shownAsName) return FreeEntryText(entries_[row].path);
  return FileNameOf(Path(row));
}

std::vector<std::string> JoinList::Paths() const {
  std::vector<std::string> all;
  all.reserve(Count());
  for (std::size_t row = 0; row < Count(); ++row) all.push_back(Path(row));
  return all;
}

std::vector<std::string> JoinList::Texts() const {
  std::vector<std::string> all;
  all.reserve(Count());
  for (std::size_t row = 0; row < Count(); ++row) all.push_back(Text(row));
  return all;
}

JoinList::AsSplit JoinList::AgainstSeries() const {
  if (!series_) {
    // Rows of a series that became a free list keep showing their names.
    const bool hasPieces = std::any_of(entries_.begin(), entries_.end(),
                                       [](const FreeEntry& entry) { return entry.shownAsName; });
    return hasPieces ? AsSplit::Changed : AsSplit::NoSeries;
  }
  if (count_ != loaded_) return AsSplit::Changed;
  // A series with rows removed reads as Changed, and a spelled-out order out of sequence as
  // Reordered; an order that two swaps put back in sequence reads as Same.
  for (std::size_t row = 0; row < order_.size(); ++row) {
    if (order_[row] != static_cast<std::int64_t>(row) + 1) return AsSplit::Reordered;
  }
  return AsSplit::Same;
}

void JoinList::Select(int row) {
  selected_ = row >= 0 && row < static_cast<int>(Count()) ? row : -1;
  if (observer_) observer_->SelectionChanged(selected_);
}

std::int64_t JoinList::NumberAt(std::size_t row) const {
  return order_.empty() ? static_cast<std::int64_t>(row) + 1 : order_[row];
}

void JoinList::SpellOutOrder() {
  // Spells out the order only once and only for rows that exist, giving piece numbers 1 to count_,
  // for example 1, 2, 3 for three rows.
  if (!order_.empty() || count_ == 0) return;
  order_.resize(static_cast<std::size_t>(count_));
  std::iota(order_.begin(), order_.end(), std::int64_t{1});
}

}  // namespace trelvo
