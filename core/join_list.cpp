#include "core/join_list.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/busy_pointer.h"
#include "core/checksum.h"
#include "core/piece_names.h"
#include "core/series_check.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace trelvo {
namespace {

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
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3
                                     : lead >> 3 == 0x1E ? 4 : 1;
    if (i + length > text.size()) length = 1;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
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

// A failing step of the delete button is skipped; with the checks below
// nothing in it can fail, but a bad index must not touch the paths either.
bool ValidIndex(const WindowOps& window, int index) {
  return index >= 0 && index < window.ListCount();
}

void SelectAfterRemoval(WindowOps& window, int removed) {
  if (window.ListCount() == 0) return;
  window.ListSelect(removed <= window.ListCount() - 1 ? removed : removed - 1);
}

void RemoveEntry(WindowOps& window, AppState& state, int index) {
  window.ListRemove(index);
  state.joinList.paths.erase(static_cast<std::size_t>(index));
}

void SwapEntries(WindowOps& window, AppState& state, int a, int b) {
  const std::string textA = window.ListText(a);
  window.ListReplace(a, window.ListText(b));
  window.ListReplace(b, textA);
  state.joinList.paths.swap(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
}

void AppendEntry(WindowOps& window, AppState& state, const std::string& text,
                 const std::string& path) {
  window.ListAppend(text);
  state.joinList.paths.push_back(path);
}

// With verification on, pieces behind those that make up the size the
// checksum companion records are left over from another, longer split of
// the same name: they are taken off the list, so the list shows what will
// be joined. A companion that does not fit, or cannot be read, is the
// join's to report.
void DropLeftoverPieces(WindowOps& window, AppState& state, SeriesLoad& load) {
  const std::string& crcPath = state.joinList.seriesCrcPath;
  if (!window.OptionSet(Option::Verify) || crcPath.empty()) return;
  std::optional<ChecksumRecord> record;
  try {
    record = ReadChecksumFile(crcPath);
  } catch (const Failure&) {
    return;
  }
  if (!record) return;
  JoinPaths& paths = state.joinList.paths;
  PrefixSum sum(record->size);
  std::size_t keep = 0;
  while (keep < paths.size() && !sum.Reached() && !sum.Passed()) sum.Add(platform::FileLength(paths[keep++]));
  if (!sum.Reached()) return;
  if (keep < paths.size()) {
    load.firstLeftover = FileNameOf(paths[keep]);
    load.leftoverCount = paths.size() - keep;
  }
  for (int last = window.ListCount() - 1; last >= static_cast<int>(keep); --last) {
    window.ListRemove(last);
  }
  paths.resize(keep);
}

}  // namespace

std::string join_text::CountCaption(int n) { return "列表内共有" + std::to_string(n) + "个文件："; }

std::string FreeEntryText(const std::string& path) {
  const auto chars = Characters(path);
  if (Units(chars) <= kLongestWholePath) return path;

  std::string text;
  std::size_t units = 0;
  for (const auto& c : chars) {
    if (units + c.units > kShownHead) break;
    text += c.bytes;
    units += c.units;
  }
  text += std::string("....") + platform::kSeparator + "...." + platform::kSeparator;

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

void ClearJoinList(WindowOps& window, AppState& state) {
  window.ListClear();
  state.joinList.paths.clear();
  window.SetCaption(StatusLabel::Label6, join_text::kListEmpty);
}

SeriesLoad OpenSeries(WindowOps& window, AppState& state, const std::string& folder,
                      const std::string& path) {
  ClearJoinList(window, state);
  state.seriesLoaded = true;
  state.joinList.seriesFolder = folder;
  return LoadSeries(window, state, path);
}

bool ListIsLoadedSeries(const JoinListState& list) { return list.paths.IsWholeSeries(); }

std::string SeriesCompanion(const std::string& firstPiece, const std::string& extension) {
  return firstPiece.size() >= 3 ? firstPiece.substr(0, firstPiece.size() - 3) + extension
                                : std::string();
}

SeriesLoad LoadSeries(WindowOps& window, AppState& state, const std::string& path) {
  BusyPointer busy(window);
  const std::string base = path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string();
  const std::string& folder = state.joinList.seriesFolder;

  // Listing a name that is not there would only make the join fail later.
  const std::string first = platform::LookUpFile(path);
  if (first.empty()) throw Failure(err::FileNotFound, path);
  JoinPaths& paths = state.joinList.paths;
  window.ListAppend(first);
  paths.AssignSeries(SeriesCompanion(folder + first, ""), 1);

  state.joinList.seriesBatchPath =
      platform::LookUpFile(SeriesCompanion(path, "bat")).empty() ? std::string()
                                                                  : SeriesCompanion(path, "bat");
  // A checksum companion that is there but no file (a folder, a FIFO, a
  // dangling link) must stop a verified join, not let it pass unverified.
  state.joinList.seriesCrcPath =
      platform::NameExists(SeriesCompanion(path, "crc")) ? SeriesCompanion(path, "crc") : std::string();

  // Every number the splitters write, however many digits it takes.
  for (std::int64_t n = 2;; ++n) {
    const std::string name = platform::LookUpFile(base + PieceSuffix(n));
    if (name.empty()) break;
    window.ListAppend(name);
    paths.AppendSeriesPiece();
    window.SetCaption(StatusLabel::Label6, join_text::kReadingSeries);
    window.ProcessEvents();
  }

  SeriesLoad load;
  DropLeftoverPieces(window, state, load);
  window.SetCaption(StatusLabel::Label6, join_text::CountCaption(window.ListCount()));
  return load;
}

void AddFreeEntry(WindowOps& window, AppState& state, const std::string& path) {
  if (state.seriesLoaded) {
    ClearJoinList(window, state);
    state.seriesLoaded = false;
  }
  AppendEntry(window, state, FreeEntryText(path), path);
  window.SetCaption(StatusLabel::Label6, join_text::CountCaption(window.ListCount()));
}

void RemoveJoinEntry(WindowOps& window, AppState& state) {
  const int i = window.ListSelectedIndex();
  if (!ValidIndex(window, i)) return;
  RemoveEntry(window, state, i);
  SelectAfterRemoval(window, i);
}

void MoveEntryUp(WindowOps& window, AppState& state) {
  const int i = window.ListSelectedIndex();
  if (i <= 0 || !ValidIndex(window, i)) return;
  SwapEntries(window, state, i - 1, i);
  window.ListSelect(i - 1);
}

void MoveEntryDown(WindowOps& window, AppState& state) {
  const int i = window.ListSelectedIndex();
  if (!ValidIndex(window, i) || i >= window.ListCount() - 1) return;
  SwapEntries(window, state, i, i + 1);
  window.ListSelect(i + 1);
}

void DeleteOrClear(WindowOps& window, AppState& state, MouseButton button) {
  if (button == MouseButton::Right) {
    ClearJoinList(window, state);
    return;
  }
  if (button != MouseButton::Left || window.ListCount() == 0) return;
  if (state.mode == Mode::SeriesJoin &&
      window.MessageBox(join_text::kRemoveFromSeries, Buttons::YesNo, Icon::Exclamation) !=
          Answer::Yes) {
    return;
  }
  // Series or free, the entry leaves together with its file.
  RemoveJoinEntry(window, state);
  window.SetCaption(StatusLabel::Label6, join_text::CountCaption(window.ListCount()));
}

bool ListClickEnablesMoveButtons(const AppState& state) { return state.mode == Mode::FreeJoin; }

bool JoinCanStart(const WindowOps& window) { return window.ListCount() > 0; }

}  // namespace trelvo
