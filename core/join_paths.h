#pragma once
// The files behind the join list's entries, entry for entry. A series is
// kept as the name its pieces share and a count, so that a series of
// millions of pieces costs memory only once the user moves or removes one.

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {

class JoinPaths {
 public:
  // Pieces 1…count of the series whose first piece is `prefix` + "001"
  // (`prefix` ends in the point: "/folder/name.").
  void AssignSeries(std::string prefix, std::int64_t count);
  // Appends the series' next piece; only right after AssignSeries.
  void AppendSeriesPiece();
  // Appends any file. A series listed so far becomes a list of its paths.
  void push_back(std::string path);
  void erase(std::size_t index);
  void swap(std::size_t a, std::size_t b);
  // Keeps the first `count` entries.
  void resize(std::size_t count);
  void clear();

  std::size_t size() const { return series_ ? static_cast<std::size_t>(count_) : paths_.size(); }
  bool empty() const { return size() == 0; }
  std::string operator[](std::size_t index) const;
  std::string front() const { return (*this)[0]; }
  std::vector<std::string> ToVector() const;

  // True while the entries are pieces 1…n of the series assigned last, in
  // any order, and nothing else; `SeriesPrefix` is then that series'.
  bool IsWholeSeries() const { return series_ && count_ == assigned_ && count_ > 0; }
  const std::string& SeriesPrefix() const { return prefix_; }

 private:
  std::int64_t NumberAt(std::size_t index) const;
  // The piece numbers in list order, from now on kept explicitly.
  void SpellOutOrder();

  bool series_ = false;
  std::string prefix_;
  std::int64_t count_ = 0;     // entries of the series
  std::int64_t assigned_ = 0;  // pieces the series had when assigned
  std::vector<std::int64_t> order_;  // empty while the order is 1…count_
  std::vector<std::string> paths_;   // any files
};

}  // namespace trelvo
