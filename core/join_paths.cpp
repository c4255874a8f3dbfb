/*
 * Keeps the join list's files either as a series or as a plain list of paths. A series is a shared
 * prefix and a count, with an explicit piece order only once entries move or go. push_back first
 * turns a series into its spelled-out paths. operator[] builds a piece's path on demand from the
 * prefix and the piece number's suffix.
 */
#include "core/join_paths.h"

#include <numeric>
#include <utility>

#include "core/piece_names.h"

namespace trelvo {

void JoinPaths::AssignSeries(std::string prefix, std::int64_t count) {
  clear();
  series_ = true;
  prefix_ = std::move(prefix);
  count_ = assigned_ = count;
}

void JoinPaths::AppendSeriesPiece() {
  // The new piece is number count_+1; while order_ is empty, the implied order 1…count_ already
  // covers it.
  if (!order_.empty()) order_.push_back(count_ + 1);
  ++count_;
  ++assigned_;
}

void JoinPaths::push_back(std::string path) {
  if (series_) {
    // The paths are copied while series_ is still set, because operator[] reads them from the
    // series.
    paths_ = ToVector();
    series_ = false;
    order_.clear();
    count_ = assigned_ = 0;
  }
  paths_.push_back(std::move(path));
}

void JoinPaths::erase(std::size_t index) {
  if (!series_) {
    paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  SpellOutOrder();
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(index));
  --count_;
}

void JoinPaths::swap(std::size_t a, std::size_t b) {
  if (!series_) {
    std::swap(paths_[a], paths_[b]);
    return;
  }
  SpellOutOrder();
  std::swap(order_[a], order_[b]);
}

void JoinPaths::resize(std::size_t count) {
  if (count >= size()) return;
  if (!series_) {
    paths_.resize(count);
    return;
  }
  if (!order_.empty()) order_.resize(count);
  count_ = static_cast<std::int64_t>(count);
  // What was cut off never belonged to the series.
  if (order_.empty()) assigned_ = count_;
}

void JoinPaths::clear() {
  series_ = false;
  prefix_.clear();
  count_ = assigned_ = 0;
  order_.clear();
  paths_.clear();
}

std::string JoinPaths::operator[](std::size_t index) const {
  if (!series_) return paths_[index];
  return prefix_ + PieceSuffix(NumberAt(index));
}

std::vector<std::string> JoinPaths::ToVector() const {
  std::vector<std::string> all;
  all.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) all.push_back((*this)[i]);
  return all;
}

std::int64_t JoinPaths::NumberAt(std::size_t index) const {
  // With no explicit order, row 0 is piece 1.
  return order_.empty() ? static_cast<std::int64_t>(index) + 1 : order_[index];
}

void JoinPaths::SpellOutOrder() {
  if (!order_.empty() || count_ == 0) return;
  order_.resize(static_cast<std::size_t>(count_));
  std::iota(order_.begin(), order_.end(), std::int64_t{1});
}

}  // namespace trelvo
