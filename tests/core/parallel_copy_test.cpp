// Copies side by side: whatever the number of workers and jobs, every byte
// lands where its job sent it, the CRC-32s are those of the bytes in job
// order, the progress never goes back, and a failure or a stop ends every
// worker before it passes on.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/parallel_copy.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using testing::ReadBytes;
using testing::RecordingWindow;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t ZlibCrc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), data, size));
}

// Records what RunCopyJobs shows, failing the test if any count goes back.
class Watch : public RecordingWindow {
 public:
  void ShowBytesDone(std::int64_t done, std::int64_t total) override {
    EXPECT_GE(done, bytes);
    EXPECT_LE(done, total);
    bytes = done;
  }
  std::int64_t bytes = 0;
};

// Cuts a source into pieces of `pieceSize` bytes (one job each), then joins
// them back into one file at their offsets (one job each), both on
// `workers` workers with checksums.
TEST(ParallelCopy, PiecesAndJoinsAreByteExactWithTheCrcOfTheBytesInOrder) {
  const struct {
    const char* what;
    std::size_t length;
    std::int64_t pieceSize;
    int workers;
  } cases[] = {
      {"one worker", 100000, 7000, 1},
      {"pieces that divide the source", 96000, 6000, 2},
      {"pieces that do not", 100001, 6000, 3},
      {"more workers than pieces", 20000, 9000, 8},
      {"one piece", 5000, 5000, 4},
      {"an empty source", 0, 10, 2},
      {"more pieces than are handed out at once", 1500, 1, 2},
      // Each piece takes several reads, and more than one write.
      {"long pieces", (5 << 20) + 12345, (2 << 20) + (300 << 10) + 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    const Bytes data = testing::RandomBytes(c.length, 9);
    testing::WriteBytes(dir / "src", data);
    platform::InputFile src(dir / "src");
    const std::int64_t length = static_cast<std::int64_t>(c.length);
    const std::int64_t pieces = (length + c.pieceSize - 1) / c.pieceSize;
    const auto pieceName = [&](std::int64_t k) { return dir / std::to_string(k); };

    Watch window;
    CopyJobs split;
    split.count = pieces;
    split.bytes = length;
    split.job = [&](std::int64_t k) -> CopyJob {
      return [&, k](RangeCopier& copier) {
        platform::OutputFile out(pieceName(k));
        const std::int64_t at = k * c.pieceSize;
        copier.Copy(src, at, std::min(c.pieceSize, length - at), out, 0);
        out.Close();
      };
    };
    std::int64_t shownJobs = 0;
    split.showDone = [&](std::int64_t done) {
      EXPECT_GE(done, shownJobs);
      shownJobs = done;
    };
    std::vector<std::uint32_t> pieceCrcs;
    split.jobCrc = [&](std::int64_t k, std::uint32_t crc, std::int64_t size) {
      EXPECT_EQ(k, static_cast<std::int64_t>(pieceCrcs.size()));
      const std::int64_t at = k * c.pieceSize;
      EXPECT_EQ(size, std::min(c.pieceSize, length - at));
      pieceCrcs.push_back(crc);
    };
    const std::uint32_t whole = RunCopyJobs(window, split, c.workers, true);
    EXPECT_EQ(whole, ZlibCrc(data.data(), data.size()));
    EXPECT_EQ(shownJobs, pieces);
    EXPECT_EQ(window.bytes, length);
    ASSERT_EQ(static_cast<std::int64_t>(pieceCrcs.size()), pieces);
    for (std::int64_t k = 0; k < pieces; ++k) {
      const Bytes piece = ReadBytes(pieceName(k));
      const auto at = static_cast<std::size_t>(k * c.pieceSize);
      ASSERT_TRUE(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(at + piece.size())) == piece)
          << "piece " << k;
      EXPECT_EQ(pieceCrcs[static_cast<std::size_t>(k)], ZlibCrc(piece.data(), piece.size()));
    }

    for (bool checksum : {true, false}) {
      platform::OutputFile joined(dir / "joined");
      CopyJobs join;
      join.count = pieces;
      join.bytes = length;
      join.job = [&](std::int64_t k) -> CopyJob {
        auto in = std::make_shared<platform::InputFile>(pieceName(k));
        return [&, in, k](RangeCopier& copier) {
          copier.Copy(*in, 0, in->Length(), joined, k * c.pieceSize);
        };
      };
      Watch joinWindow;
      EXPECT_EQ(RunCopyJobs(joinWindow, join, c.workers, checksum), checksum ? whole : 0u);
      joined.Close();
      EXPECT_TRUE(ReadBytes(dir / "joined") == data);
    }
  }
}

// Jobs that count themselves while they run: none may still run once
// RunCopyJobs has passed on how it ended.
struct Running {
  std::atomic<int> now{0};
  std::atomic<int> started{0};
};

class Counted {
 public:
  explicit Counted(Running& running) : running_(running) {
    ++running_.now;
    ++running_.started;
  }
  ~Counted() { --running_.now; }

 private:
  Running& running_;
};

TEST(ParallelCopy, TheFirstFailurePassesOnOnceEveryWorkerHasEnded) {
  for (int workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "src", testing::RandomBytes(4096));
    platform::InputFile src(dir / "src");
    Running running;
    CopyJobs jobs;
    jobs.count = 5000;
    jobs.bytes = jobs.count * 4096;
    jobs.job = [&](std::int64_t k) -> CopyJob {
      if (k == 4000) throw Failure(FailureKind::Refused, "handed out");
      return [&, k](RangeCopier& copier) {
        Counted counted(running);
        if (k == 30) throw Failure(FailureKind::NoSpace, "copying");
        // A name of its own: on Windows a name another worker still holds
        // open cannot be made anew.
        platform::OutputFile out(dir / std::to_string(k));
        copier.Copy(src, 0, 4096, out, 0);
      };
    };
    RecordingWindow window;
    try {
      RunCopyJobs(window, jobs, workers, true);
      FAIL() << "the failure was lost";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Kind(), FailureKind::NoSpace);
      EXPECT_EQ(failure.Path(), "copying");
    }
    EXPECT_EQ(running.now.load(), 0);
    EXPECT_LT(running.started.load(), 4000) << "the jobs went on after the failure";
  }
}

// A stop from the window ends the copies at their next step, wherever they
// are, and passes on once every worker has ended.
TEST(ParallelCopy, AStopEndsTheCopiesMidwayAndPassesOn) {
  for (int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    testing::TempFolder dir;
    testing::WriteBytes(dir / "src", testing::RandomBytes(64 << 10));
    platform::InputFile src(dir / "src");
    Running running;
    constexpr int kCopies = 16384;  // 1 GiB a job, over the same 64 KiB of its output
    std::atomic<int> copies{0};
    CopyJobs jobs;
    jobs.count = 4;
    jobs.bytes = jobs.count * kCopies * (64 << 10);
    jobs.job = [&](std::int64_t k) -> CopyJob {
      return [&, k](RangeCopier& copier) {
        Counted counted(running);
        platform::OutputFile out(dir / std::to_string(k));
        for (int i = 0; i < kCopies; ++i) {
          copier.Copy(src, 0, 64 << 10, out, 0);
          ++copies;
        }
      };
    };
    RecordingWindow window;
    int calls = 0;
    window.onProcessEvents = [&] {
      if (++calls == 2) window.RequestStop();
    };
    EXPECT_THROW(RunCopyJobs(window, jobs, workers, false), OperationStopped);
    EXPECT_EQ(running.now.load(), 0);
    EXPECT_GT(running.started.load(), 0);
    EXPECT_LT(copies.load(), jobs.count * kCopies);
  }
}

}  // namespace
}  // namespace trelvo
