#pragma once
// The join list: its entries (the text each row shows and the file behind
// it, kept together), the selected row, and what the series loaded last
// brings with it. A series is kept as the name its pieces share and a
// count, so that a series of millions of pieces costs memory only once the
// user moves or removes one; a row's text is made when it is shown.

#include <cstdint>
#include <string>
#include <vector>

#include "core/series.h"

namespace trelvo {

// How a free entry shows a path: whole below 38 UTF-16 units, otherwise its
// first 10 units, "....\....\" (with our separator) and its file name.
std::string FreeEntryText(const std::string& path);

// What a view of the list is told; rows are indices from 0.
class JoinListObserver {
 public:
  virtual ~JoinListObserver() = default;
  // About to append `count` rows at `first` (the end), then done.
  virtual void AboutToAppend(std::size_t first, std::size_t count) = 0;
  virtual void Appended() = 0;
  virtual void AboutToRemove(std::size_t row) = 0;
  virtual void Removed() = 0;
  // Rows a and b show other entries now.
  virtual void Changed(std::size_t a, std::size_t b) = 0;
  // Anything else: look at the whole list anew.
  virtual void AboutToReset() = 0;
  virtual void Reset() = 0;
  virtual void SelectionChanged(int row) = 0;
};

class JoinList {
 public:
  JoinList() = default;
  // A copy is the entries alone, for work that must not see later changes;
  // it tells no view. Assigned, a list keeps its own view and tells it.
  JoinList(const JoinList& other);
  JoinList& operator=(const JoinList& other);

  void SetObserver(JoinListObserver* observer) { observer_ = observer; }

  // `series`, with its first piece as its one entry.
  void StartSeries(Series series);
  // Appends the series' next `count` pieces; only while it is being loaded.
  void AppendSeriesPieces(std::size_t count);
  // Appends any file: its row shows the path (abridged when long).
  void AppendFree(std::string path);
  void Remove(std::size_t row);
  void Swap(std::size_t a, std::size_t b);
  // Keeps the first `count` entries; what goes never belonged to the series.
  void Truncate(std::size_t count);
  void Clear();

  std::size_t Count() const { return series_ ? static_cast<std::size_t>(count_) : entries_.size(); }
  bool Empty() const { return Count() == 0; }
  std::string Path(std::size_t row) const;
  std::string Text(std::size_t row) const;
  std::vector<std::string> Paths() const;
  std::vector<std::string> Texts() const;

  // -1 when no row is selected.
  int Selected() const { return selected_; }
  void Select(int row);

  // True while the entries are pieces 1…n of the series loaded last, in
  // any order, and nothing else: only then is the list joined and proposed
  // as that series, and only then do its companions go with its pieces.
  bool IsWholeSeries() const { return series_ && count_ == loaded_ && count_ > 0; }
  // How the entries stand to the series loaded last: never one (or
  // cleared since), its pieces as split, the same pieces in another
  // order, or pieces taken out or other files added. Only as split can
  // they give the bytes its checksum companion records.
  enum class AsSplit { NoSeries, Same, Reordered, Changed };
  AsSplit AgainstSeries() const;
  // The series loaded last.
  const Series& LoadedSeries() const { return loadedSeries_; }
  // True while the entries are pieces of the series loaded last, some
  // perhaps removed or moved.
  bool HoldsSeries() const { return series_ && count_ > 0 && !loadedSeries_.Base().empty(); }

  std::string seriesFolder;     // of the series loaded last; ends in a separator
  std::string seriesBatchPath;  // empty when that series has no batch file
  std::string seriesCrcPath;    // empty when it has no checksum companion
  std::string seriesSfvPath;    // empty when it has no piece checksums

 private:
  struct FreeEntry {
    std::string path;
    bool shownAsName;  // a piece of a series that became a free list
  };
  std::int64_t NumberAt(std::size_t row) const;
  // The piece numbers in list order, from now on kept explicitly.
  void SpellOutOrder();

  JoinListObserver* observer_ = nullptr;
  bool series_ = false;
  Series loadedSeries_{{}, {}};
  std::int64_t count_ = 0;           // entries of the series
  std::int64_t loaded_ = 0;          // pieces the series had when loaded
  std::vector<std::int64_t> order_;  // empty while the order is 1…count_
  std::vector<FreeEntry> entries_;   // any files
  int selected_ = -1;
};

}  // namespace trelvo
