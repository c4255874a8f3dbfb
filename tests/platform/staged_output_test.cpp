/*
 * Tests StagedOutput's promise that a destination changes only at Commit, under both stagings:
 * abandoned and killed writers, clean-up of a killed writer's temporary that spares lookalikes,
 * keeping the replaced file's mode, link and owner, and refusing to replace anything that is not a
 * regular file. Most tests fork a child or change modes, then compare ListFolder and file text
 * before and after Commit. Write and Text wrap writing and reading back as strings.
 * KillWriterMidWrite and MakeLookalikes set up folder states that later tests inspect.
 * OutputFile's own handling of a link at its name is checked last for contrast.
 */
#include "platform/staged_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/failure.h"
#include "tests/support/kill_switch.h"
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Passes text.size() with no terminating NUL, so "half" writes exactly four bytes.
void Write(OutputFile& out, const std::string& text) { out.Write(text.data(), text.size()); }

// Reads the whole file back as a string, so failed expectations show readable text instead of byte
// lists.
std::string Text(const std::string& path) {
  const Bytes bytes = testing::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Tests that loop over this array run once per staging, so the unnamed and named paths are held to
// the same checks.
const Staging kStagings[] = {Staging::Unnamed, Staging::Named};

TEST(StagedOutput, AppearsOnlyWhenCommittedAndVanishesOtherwise) {
  for (Staging staging : kStagings) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    testing::TempFolder dir;
    testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
    {
      // Destroyed at the end of the block without Commit; the next two checks expect "out" to
      // still read "old" with no temporary beside it.
      StagedOutput abandoned(dir / "out", staging);
      Write(abandoned.File(), "half");
      EXPECT_EQ(abandoned.File().Path(), dir / "out");  // failures name the destination
    }
    EXPECT_EQ(testing::ListFolder(dir.Path()), Names{"out"});
    EXPECT_EQ(Text(dir / "out"), "old");

    StagedOutput staged(dir / "out", staging);
    Write(staged.File(), "joined");
    EXPECT_EQ(Text(dir / "out"), "old");
    staged.Commit();
    EXPECT_EQ(Text(dir / "out"), "joined");
    EXPECT_EQ(testing::ListFolder(dir.Path()), Names{"out"});
  }
}

// A writer in a child process that is killed mid-write, as `kill -9` would.
void KillWriterMidWrite(const std::string& destination, Staging staging) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child keeps its StagedOutput open and pauses forever, so SIGKILL arrives mid-write and no
  // destructor ever runs.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StagedOutput staged(destination, staging);
    Write(staged.File(), "partial");
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // blocks until the child has written
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms the child died by the signal rather than exiting, which would have let it clean up.
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(StagedOutput, AKilledWriterLeavesNothingOrALeftoverTheNextWriterRemoves) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
  KillWriterMidWrite(dir / "out", Staging::Unnamed);
  EXPECT_EQ(testing::ListFolder(dir.Path()), Names{"out"});

  // Where the file system has no unnamed files the killed writer's
  // temporary stays until the next writer in the folder comes.
  KillWriterMidWrite(dir / "out", Staging::Named);
  const Names afterKill = testing::ListFolder(dir.Path());
  ASSERT_EQ(afterKill.size(), 2u);
  const std::string leftover = afterKill[0];
  // rfind at position 0 is a starts-with check: the second entry is the staging temporary.
  EXPECT_EQ(leftover.rfind(kStagingPrefix, 0), 0u);

  // A writer that is still at work keeps its temporary.
  StagedOutput running(dir / "other", Staging::Named);
  Write(running.File(), "busy");
  StagedOutput next(dir / "out", Staging::Unnamed);
  // Checked right after construction, so the leftover must already be gone before anything is
  // written or committed.
  const Names now = testing::ListFolder(dir.Path());
  EXPECT_EQ(std::count(now.begin(), now.end(), leftover), 0);
  EXPECT_EQ(now.size(), 2u);  // "out" and the running writer's temporary
  Write(next.File(), "new");
  next.Commit();
  running.Commit();
  EXPECT_EQ(testing::ListFolder(dir.Path()), (Names{"other", "out"}));
  EXPECT_EQ(Text(dir / "out"), "new");
}

// Files a clean-up must leave alone although their names look like a
// temporary's: a user's own file, a folder, a link, a file of the
// temporaries' mode that belongs to someone else.
Names MakeLookalikes(const testing::TempFolder& dir) {
  Names names{".trelvo-join-mine01", ".trelvo-join-dir002", ".trelvo-join-link03"};
  testing::WriteBytes(dir / names[0], {'m', 'i', 'n', 'e'});
  EXPECT_EQ(::chmod((dir / names[0]).c_str(), 0644), 0);
  EXPECT_EQ(::mkdir((dir / names[1]).c_str(), 0200), 0);
  EXPECT_EQ(::symlink(names[0].c_str(), (dir / names[2]).c_str()), 0);
  // Only root can chown a file to another user, so the foreign-owned lookalike exists only in root
  // runs.
  if (::geteuid() == 0) {
    names.push_back(".trelvo-join-other4");
    testing::WriteBytes(dir / names.back(), {'o'});
    EXPECT_EQ(::chmod((dir / names.back()).c_str(), 0200), 0);
    EXPECT_EQ(::chown((dir / names.back()).c_str(), 1234, 1234), 0);
  }
  return names;
}

TEST(StagedOutput, ACleanUpRemovesOnlyWhatAKilledWriterProvablyLeft) {
  for (Staging staging : kStagings) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    testing::TempFolder dir;
    testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
    // A read-only destination; the killed commit must leave both its content and its 0444 mode
    // untouched.
    ASSERT_EQ(::chmod((dir / "out").c_str(), 0444), 0);
    Names expected = MakeLookalikes(dir);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        StagedOutput staged(dir / "out", staging);
        Write(staged.File(), "complete");
        // The moment between a temporary's naming and its rename, caught exactly.
        if (!testing::DieAtTheNextRename()) ::_exit(3);
        staged.Commit();
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 3 means DieAtTheNextRename could not arm, so the test is skipped rather than
    // failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no seccomp filters here";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the commit renamed nothing";
    // Lookalikes plus "out" plus one temporary: even unnamed staging has given the file a name by
    // the time of the rename.
    EXPECT_EQ(testing::ListFolder(dir.Path()).size(), expected.size() + 2) << "a named temporary";
    EXPECT_EQ(Text(dir / "out"), "old");

    // A writer in the same folder; by the time it commits, the killed child's temporary must be
    // gone and every lookalike kept.
    StagedOutput next(dir / "next");
    next.Commit();
    expected.insert(expected.end(), {"next", "out"});
    // Sorted because the list compared against ListFolder here must match it entry by entry.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::ListFolder(dir.Path()), expected);
    EXPECT_EQ(Text(dir / ".trelvo-join-mine01"), "mine");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
}

// A read-only file is replaced all the same, and its replacement is as
// read-only; a new file gets the usual mode.
TEST(StagedOutput, TheReplacementHasTheReplacedFilesModeExactly) {
  for (Staging staging : kStagings) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    testing::TempFolder dir;
    // Fixes the umask at 022, so the file created for "new" must come out 0644; the old mask is
    // restored after the loop.
    const mode_t mask = ::umask(022);
    for (const auto& [name, mode] : std::vector<std::pair<std::string, unsigned>>{
             {"ro", 0444}, {"private", 0400}, {"exec", 0755}, {"new", 0}}) {
      // Mode 0 marks "new", which has no file to replace beforehand.
      if (mode != 0) {
        testing::WriteBytes(dir / name, {'o'});
        ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
      }
      StagedOutput staged(dir / name, staging);
      Write(staged.File(), "joined");
      staged.Commit();
      struct stat st {};
      ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode != 0 ? mode : 0644u) << name;
      EXPECT_EQ(Text(dir / name), "joined");
    }
    ::umask(mask);
  }
}

// What takes the destination's name while the join runs is no file to
// replace: the commit refuses it and leaves it, and no temporary stays.
TEST(StagedOutput, ACommitNeverReplacesWhatIsNoRegularFile) {
  for (Staging staging : kStagings) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    testing::TempFolder dir;
    for (const char* name : {"fifo", "folder"}) {
      StagedOutput staged(dir / name, staging);
      Write(staged.File(), "joined");
      // The fifo or folder appears only after the StagedOutput exists, so the non-regular file is
      // met only at commit time.
      if (std::string(name) == "fifo") {
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
      } else {
        ASSERT_EQ(::mkdir((dir / name).c_str(), 0700), 0);
      }
      try {
        staged.Commit();
        // Reached only if Commit returned, meaning the fifo or folder was replaced.
        ADD_FAILURE() << name << " was replaced";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.Kind(), FailureKind::NotARegularFile);
        EXPECT_EQ(failure.Path(), dir / name);
      }
    }
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat((dir / "folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the two intruders remain, so the refused commit dropped its temporary.
    EXPECT_EQ(testing::ListFolder(dir.Path()), (Names{"fifo", "folder"}));
  }
}

TEST(StagedOutput, KeepsTheDestinationsLinkModeAndOwner) {
  testing::TempFolder dir;
  testing::TempFolder elsewhere;
  testing::WriteBytes(elsewhere / "real", {'o', 'l', 'd'});
  ASSERT_EQ(::chmod((elsewhere / "real").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((elsewhere / "real").c_str(), 1234, 5678), 0);
  }
  // The link leads to a file in another folder, so a rename over the link itself would not touch
  // "real".
  ASSERT_EQ(::symlink((elsewhere / "real").c_str(), (dir / "link").c_str()), 0);
  // A relative target, resolved inside dir, so the written file is expected at dir/"nowhere".
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

  for (const char* name : {"link", "dangling"}) {
    StagedOutput staged(dir / name);
    Write(staged.File(), name);
    staged.Commit();
  }
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The content went through the link into the real file, and the link itself still stands.
  EXPECT_EQ(Text(elsewhere / "real"), "link");
  ASSERT_EQ(::stat((elsewhere / "real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The owner is checked only as root, the one case where chown could set it.
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  // A link to nothing yet: the file appears where it points.
  EXPECT_EQ(Text(dir / "nowhere"), "dangling");
  ASSERT_EQ(::lstat((dir / "dangling").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(OutputFile, ReplacesALinkOfItsNameAndLeavesTheTargetAlone) {
  testing::TempFolder dir;
  testing::WriteBytes(dir / "important", {'k', 'e', 'e', 'p'});
  // Unlike StagedOutput, OutputFile replaces the link with a regular file: "important" keeps
  // "keep" and "gone" is never created.
  ASSERT_EQ(::symlink((dir / "important").c_str(), (dir / "piece.002").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir / "piece.003").c_str()), 0);
  for (const char* name : {"piece.002", "piece.003"}) {
    OutputFile out(dir / name);
    Write(out, "data");
    out.Close();
    struct stat st {};
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(Text(dir / name), "data");
  }
  EXPECT_EQ(Text(dir / "important"), "keep");
  EXPECT_FALSE(testing::Exists(dir / "gone"));
}

}  // namespace
}  // namespace trelvo::platform
