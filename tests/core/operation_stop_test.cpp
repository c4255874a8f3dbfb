// A stop request (the window closed, the terminal interrupted) during a
// split, join or series load: the work unwinds through its own cleanup,
// shows nothing, and leaves no series or output that could pass for whole.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "core/join_panel.h"
#include "core/joiner.h"
#include "core/series.h"
#include "core/split_fixed.h"
#include "core/split_span.h"
#include "platform/files.h"
#include "tests/support/fake_volume.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::ReadBytes;
using testing::RecordingWindow;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Larger than one copy step, so that a stop can come inside the copy.
constexpr std::size_t kPastOneStep = static_cast<std::size_t>(platform::kCopyChunk) + (1 << 20);

bool HasBytes(const std::string& path) {
  return testing::Exists(path) && platform::FileLength(path) > 0;
}

// Where a split writes piece k of clip.avi in `folder` until the series is complete.
std::string Staged(const std::string& folder, std::int64_t k) {
  return Series(folder, "clip.avi").StagingFolder() + Series::Suffix(k).insert(0, "clip.avi.");
}

// The user asks for the stop while ProcessEvents runs, once `when` is true.
void StopWhen(RecordingWindow& window, std::function<bool()> when) {
  window.onProcessEvents = [&window, when = std::move(when)] {
    if (when()) window.RequestStop();
  };
}

// True from the call after the one at which `seen` first held.
std::function<bool()> AfterFirst(std::function<bool()> seen) {
  return [seen = std::move(seen), passed = false]() mutable {
    if (passed) return true;
    passed = seen();
    return false;
  };
}

TEST(OperationStop, AFixedSizeSplitLeavesNothingOfItsSeries) {
  testing::TempFolder src;
  testing::TempFolder dst;
  const struct {
    const char* what;
    std::size_t length;
    std::int64_t pieceSize;
    bool deleteSource;  // the pieces are flushed before the series is put in place
    std::function<bool(RecordingWindow&, const std::string& dst)> stopAt;
  } cases[] = {
      {"before anything is written", 50, 10, false,
       [](RecordingWindow&, const std::string&) { return true; }},
      {"between pieces", 50, 10, false,
       [](RecordingWindow&, const std::string& d) { return testing::Exists(Staged(d, 3)); }},
      {"inside the copy of a piece", 2 * kPastOneStep, static_cast<std::int64_t>(kPastOneStep),
       false, [](RecordingWindow&, const std::string& d) { return HasBytes(Staged(d, 2)); }},
      {"while the pieces are flushed", 50, 10, true,
       [](RecordingWindow& w, const std::string&) {
         return w.PieceCount() == "5";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data(c.length, 0x5a);
    testing::WriteBytes(src / "clip.avi", data);
    RecordingWindow window;
    window.SetOption(Option::MakeBatch, kChecked);
    window.SetOption(Option::Verify, kChecked);
    window.SetOption(Option::DeleteAfterSplit, c.deleteSource ? kChecked : kUnchecked);
    const std::string folder = dst.Path();
    // "While flushed": the stop comes at the first step after the last piece.
    StopWhen(window, c.deleteSource ? AfterFirst([&] { return c.stopAt(window, folder); })
                                    : std::function<bool()>([&] { return c.stopAt(window, folder); }));
    AppState state;
    EXPECT_THROW(SplitFixed(window, state, src / "clip.avi", {folder}, c.pieceSize), OperationStopped);
    EXPECT_EQ(testing::ListFolder(folder), Names{});
    EXPECT_EQ(ReadBytes(src / "clip.avi"), data);
    EXPECT_TRUE(window.Messages().empty()) << window.Messages().front().text;
    EXPECT_FALSE(state.splitDone);
  }
}

#ifndef _WIN32
// A stop that comes once the input has been read, before it has ended: its
// end is no reason to publish what came so far.
TEST(OperationStop, AStreamSplitLeavesNothingOfItsSeries) {
  testing::TempFolder dst;
  const Bytes data(50, 0x77);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(ends[1]);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  RecordingWindow window;
  window.SetOption(Option::MakeBatch, kChecked);
  window.SetOption(Option::Verify, kChecked);
  StopWhen(window, [] {
    int queued = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued == 0;
  });
  AppState state;
  EXPECT_THROW(SplitStandardInput(window, state, "s", {dst.Path()}, 10), OperationStopped);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(testing::ListFolder(dst.Path()), Names{});
  EXPECT_TRUE(window.Messages().empty()) << window.Messages().front().text;
  EXPECT_FALSE(state.splitDone);
}
#endif

TEST(OperationStop, ASpanningSplitKeepsOnlyTheWholePiecesOfEarlierDisks) {
  const struct {
    const char* what;
    std::size_t length;
    std::int64_t diskCapacity;
    Names firstDisk;  // what the first disk keeps
  } cases[] = {
      {"between disks", 30, 20, {"clip.avi.001"}},
      {"inside the copy of a piece", kPastOneStep, 2 * static_cast<std::int64_t>(kPastOneStep), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder src;
    testing::FakeVolume volume;
    volume.AddDisk(c.diskCapacity);
    volume.AddDisk(c.diskCapacity);
    volume.Insert(0);
    const Bytes data(c.length, 0x33);
    testing::WriteBytes(src / "clip.avi", data);
    RecordingWindow window;
    window.onQuestion = [&](const testing::ShownMessage&) {
      volume.Insert(volume.Inserted() + 1);
      window.Answer(Answer::Ok);
    };
    const std::string piece = volume.DiskFolder(0) + "clip.avi.001";
    StopWhen(window, [&] { return HasBytes(piece) || volume.Inserted() == 1; });
    AppState state;
    EXPECT_THROW(SplitToFloppies(window, state, volume, src / "clip.avi"), OperationStopped);
    EXPECT_EQ(testing::ListFolder(volume.DiskFolder(0)), c.firstDisk);
    EXPECT_EQ(testing::ListFolder(volume.DiskFolder(1)), Names{});
    if (!c.firstDisk.empty()) {
      EXPECT_EQ(ReadBytes(piece).size(), 20u);
    }
    EXPECT_EQ(ReadBytes(src / "clip.avi"), data);
  }
}

TEST(OperationStop, AJoinPutsNothingInPlaceAndDeletesNothing) {
  const struct {
    const char* what;
    bool inCopy;  // else while the lengths are measured
  } cases[] = {{"while measuring", false}, {"inside the copy of a source", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder src;
    testing::TempFolder dst;
    const Bytes big(kPastOneStep, 0x11);
    testing::WriteBytes(src / "a", big);
    testing::WriteBytes(src / "b", {'b'});
    testing::WriteBytes(dst / "out", {'o', 'l', 'd'});
    RecordingWindow window;
    window.SetOption(Option::DeleteAfterJoin, kChecked);
    AppState state;
    state.mode = Mode::FreeJoin;
    AddFreeEntry(window, state, src / "a");
    AddFreeEntry(window, state, src / "b");
    const JoinTarget target{dst.Path(), "out"};
    int copyingSteps = 0;
    StopWhen(window, [&] {
      if (!c.inCopy) return true;
      // The first step after the caption is before the copy, the second inside it.
      if (window.JoinStatus().rfind("共把", 0) == 0) ++copyingSteps;
      return copyingSteps == 2;
    });
    EXPECT_THROW(JoinFree(window, state, target), OperationStopped);
    EXPECT_EQ(testing::ListFolder(dst.Path()), Names{"out"});
    EXPECT_EQ(ReadBytes(dst / "out"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(src / "a"), big);
    EXPECT_EQ(ReadBytes(src / "b"), Bytes{'b'});
    EXPECT_FALSE(state.joinDone);
    EXPECT_TRUE(window.Messages().empty());
  }
}

TEST(OperationStop, ASeriesLoadEndsWithoutAWord) {
  testing::TempFolder dir;
  for (const char* name : {"x.001", "x.002", "x.003", "x.004"}) testing::WriteBytes(dir / name, {'x'});
  RecordingWindow window;
  int steps = 0;
  StopWhen(window, [&] { return ++steps == 2; });
  AppState state;
  EXPECT_THROW(OpenSeries(window, state, dir.Path(), dir / "x.001"), OperationStopped);
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(window.Messages().empty());
}

}  // namespace
}  // namespace trelvo
