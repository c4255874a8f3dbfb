#include "platform/series_lock.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/failure.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using Names = std::vector<std::string>;
using testing::LockHolder;

constexpr LockMode kShared = LockMode::Shared;
constexpr LockMode kExclusive = LockMode::Exclusive;

const char* NameOf(LockMode mode) { return mode == kShared ? "shared" : "exclusive"; }

TEST(SeriesLock, TheLockFileIsNamedFromTheFnv1aHashOfTheBaseName) {
  // Published FNV-1a test vectors: two programs guarding one series must
  // agree on the name.
  EXPECT_EQ(SeriesLockName(""), ".trelvo-lock-cbf29ce484222325");
  EXPECT_EQ(SeriesLockName("a"), ".trelvo-lock-af63dc4c8601ec8c");
  EXPECT_EQ(SeriesLockName("foobar"), ".trelvo-lock-85944171f73967e8");
  // A base name as long as a name can be still gives a short one.
  EXPECT_EQ(SeriesLockName(std::string(255, 'x')).size(), 29u);
}

// Another process holds one lock on a series; this one tries another, on
// that series and on a series of a name one letter shorter.
TEST(SeriesLock, ConflictsAcrossProcessesAsWritersAndReadersDo) {
  const struct {
    LockMode held;
    LockMode wanted;
    bool takes;
  } cases[] = {
      {kExclusive, kExclusive, false},
      {kExclusive, kShared, false},
      {kShared, kExclusive, false},
      {kShared, kShared, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.held)) + " held, " + NameOf(c.wanted) + " wanted");
    testing::TempFolder dir;
    LockHolder holder(dir.Path(), "movie.iso", c.held);
    ASSERT_TRUE(holder.Holds());
    const auto started = std::chrono::steady_clock::now();
    auto lock = SeriesLock::TryTake(dir.Path(), "movie.iso", c.wanted);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));  // no waiting
    EXPECT_EQ(lock.has_value(), c.takes);
    if (lock) {
      EXPECT_TRUE(lock->HoldsFile());
    }
    // Another series in the same folder is another lock.
    EXPECT_TRUE(SeriesLock::TryTake(dir.Path(), "movie.is", kExclusive).has_value());
    // Both ways round.
    if (lock) {
      LockHolder second(dir.Path(), "movie.iso", c.held);
      EXPECT_EQ(second.Holds(), c.takes);
    }
    // Once the holder lets go the series is free.
    lock.reset();
    holder.LetGo();
    EXPECT_TRUE(SeriesLock::TryTake(dir.Path(), "movie.iso", c.wanted).has_value());
  }
}

TEST(SeriesLock, AKilledHolderLeavesTheSeriesFree) {
  for (LockMode held : {kExclusive, kShared}) {
    SCOPED_TRACE(NameOf(held));
    testing::TempFolder dir;
    LockHolder holder(dir.Path(), "s", held);
    ASSERT_TRUE(holder.Holds());
    ASSERT_FALSE(SeriesLock::TryTake(dir.Path(), "s", kExclusive).has_value());
    holder.Kill();
    // Its lock file stays behind, free; the next holder takes it and, last
    // to leave, removes it.
    EXPECT_EQ(testing::ListFolder(dir.Path()), Names{SeriesLockName("s")});
    auto lock = SeriesLock::TryTake(dir.Path(), "s", kExclusive);
    ASSERT_TRUE(lock.has_value());
    lock->Release();
    EXPECT_EQ(testing::ListFolder(dir.Path()), Names{});
  }
}

TEST(SeriesLock, TheLastHolderToLeaveRemovesTheLockFile) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "s.001", {'1'});
  const Names withLock = {SeriesLockName("s"), "s.001"};
  {
    auto alone = SeriesLock::TryTake(dir.Path(), "s", kExclusive);
    ASSERT_TRUE(alone && alone->HoldsFile());
    EXPECT_EQ(testing::ListFolder(dir.Path()), withLock);
  }
  EXPECT_EQ(testing::ListFolder(dir.Path()), Names{"s.001"});

  LockHolder other(dir.Path(), "s", kShared);
  ASSERT_TRUE(other.Holds());
  auto mine = SeriesLock::TryTake(dir.Path(), "s", kShared);
  ASSERT_TRUE(mine.has_value());
  mine->Release();  // the other reader still holds it
  EXPECT_EQ(testing::ListFolder(dir.Path()), withLock);
  EXPECT_FALSE(SeriesLock::TryTake(dir.Path(), "s", kExclusive).has_value());
  other.LetGo();
  EXPECT_EQ(testing::ListFolder(dir.Path()), Names{"s.001"});
}

// Processes that take and leave one series' lock as fast as they can,
// started together; the status of each tells what it saw.
enum Saw { kAllWell = 0, kTwoInside = 2, kNeverExclusive = 3, kBusyAmongReaders = 4, kFailed = 5 };

// One process's rounds: an exclusive holder makes `inside` and removes it,
// a shared one looks for it.
Saw TakeAndLeave(const std::string& folder, int p, bool readersOnly) {
  const std::string inside = folder + "inside";
  for (int round = 0; round < 300; ++round) {
    const LockMode mode = !readersOnly && (round + p) % 3 == 0 ? kExclusive : kShared;
    auto lock = SeriesLock::TryTake(folder, "s", mode);
    // A writer tries again until it is in: the readers end some time.
    for (int attempt = 0; !lock && mode == kExclusive; ++attempt) {
      if (attempt == 1'000'000) return kNeverExclusive;
      ::sched_yield();
      lock = SeriesLock::TryTake(folder, "s", mode);
    }
    if (!lock && readersOnly) return kBusyAmongReaders;
    if (!lock) continue;  // a writer is in
    if (mode == kExclusive) {
      const int fd = ::open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (fd < 0) return kTwoInside;
      ::sched_yield();
      ::close(fd);
      ::unlink(inside.c_str());
    } else if (::access(inside.c_str(), F_OK) == 0) {
      return kTwoInside;
    }
  }
  return kAllWell;
}

void ComeAndGo(const std::string& folder, bool readersOnly) {
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 4; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // All at once, when the parent closes its end.
      ::close(start[1]);
      char byte = 0;
      (void)!::read(start[0], &byte, 1);
      try {
        ::_exit(TakeAndLeave(folder, p, readersOnly));
      } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.Path().c_str(), failure.Description().c_str());
        ::_exit(kFailed);
      }
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kAllWell);
  }
}

// An exclusive holder is alone, a shared one sees no exclusive holder
// inside, readers never find each other in the way (not even one that is
// leaving and removing the file), and the last to leave removes the file.
TEST(SeriesLock, HoldersComingAndGoingNeverShareAnExclusiveLock) {
  for (const bool readersOnly : {false, true}) {
    SCOPED_TRACE(readersOnly ? "readers only" : "writers and readers");
    testing::TempFolder dir;
    ComeAndGo(dir.Path(), readersOnly);
    EXPECT_EQ(testing::ListFolder(dir.Path()), Names{});
  }
}

// A link planted at the lock file's name (symbolic, to a file or to
// nothing; or a second name of a file) is neither written through, nor
// followed, nor removed: an exclusive lock is refused, a shared one goes
// ahead without a file (no split can lock there either).
TEST(SeriesLock, ALinkAtTheLockFilesNameIsNeverFollowed) {
  enum class Link { ToAFile, ToNothing, Hard };
  for (const Link kind : {Link::ToAFile, Link::ToNothing, Link::Hard}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testing::TempFolder dir;
    const std::string link = dir / SeriesLockName("s");
    const std::string target = dir / "target";
    const std::vector<std::uint8_t> kept{'k', 'e', 'e', 'p'};
    if (kind != Link::ToNothing) {
      testing::WriteBytes(target, kept);
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    ASSERT_EQ(kind == Link::Hard ? ::link(target.c_str(), link.c_str())
                                 : ::symlink(target.c_str(), link.c_str()),
              0);
    const Names before = testing::ListFolder(dir.Path());

    EXPECT_THROW(SeriesLock::TryTake(dir.Path(), "s", kExclusive), Failure);
    {
      auto lock = SeriesLock::TryTake(dir.Path(), "s", kShared);
      ASSERT_TRUE(lock.has_value());
      EXPECT_FALSE(lock->HoldsFile());
    }
    EXPECT_EQ(testing::ListFolder(dir.Path()), before);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), kind != Link::Hard);
    if (kind != Link::ToNothing) {
      EXPECT_EQ(testing::ReadBytes(target), kept);
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
}

// What a user who may not write a folder gets there; "" when all is as it
// should be.
std::string LockWithoutWriteAccess(const std::string& folder) {
  auto shared = SeriesLock::TryTake(folder, "s", kShared);
  if (!shared) return "no shared lock";
  if (shared->HoldsFile()) return "a lock file where none can be made";
  try {
    SeriesLock::TryTake(folder, "s", kExclusive);
    return "an exclusive lock without a lock file";
  } catch (const Failure& failure) {
    if (failure.Kind() != FailureKind::Permission) return "failure " + std::string(failure.what());
  }
  return {};
}

TEST(SeriesLock, AFolderNobodyMayWriteLetsReadersThroughAndStopsWriters) {
  testing::TempFolder dir;
  const std::string folder = dir / "ro";
  testing::CreateFolder(folder);
  testing::WriteBytes(folder + "/s.001", {'1'});
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  std::string problem;
  if (::geteuid() != 0) {
    problem = LockWithoutWriteAccess(folder);
  } else {
    // Root may write any folder: the checks run as nobody.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(said[0]);
      const std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                   ? LockWithoutWriteAccess(folder)
                                   : std::string("cannot become nobody");
      (void)!::write(said[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(said[1]);
    char buffer[256];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, n);
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
  }
  EXPECT_EQ(problem, "");
  EXPECT_EQ(testing::ListFolder(folder), Names{"s.001"});
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace trelvo::platform
