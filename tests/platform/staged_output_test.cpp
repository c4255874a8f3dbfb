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
#include "tests/support/temp_folder.h"

namespace trelvo::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

void Write(OutputFile& out, const std::string& text) { out.Write(text.data(), text.size()); }

std::string Text(const std::string& path) {
  const Bytes bytes = testing::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

const Staging kStagings[] = {Staging::Unnamed, Staging::Named};

TEST(StagedOutput, AppearsOnlyWhenCommittedAndVanishesOtherwise) {
  for (Staging staging : kStagings) {
    SCOPED_TRACE(staging == Staging::Named ? "named" : "unnamed");
    testing::TempFolder dir;
    testing::WriteBytes(dir / "out", {'o', 'l', 'd'});
    {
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
  EXPECT_EQ(leftover.rfind(kStagingPrefix, 0), 0u);

  // A writer that is still at work keeps its temporary.
  StagedOutput running(dir / "other", Staging::Named);
  Write(running.File(), "busy");
  StagedOutput next(dir / "out", Staging::Unnamed);
  const Names now = testing::ListFolder(dir.Path());
  EXPECT_EQ(std::count(now.begin(), now.end(), leftover), 0);
  EXPECT_EQ(now.size(), 2u);  // "out" and the running writer's temporary
  Write(next.File(), "new");
  next.Commit();
  running.Commit();
  EXPECT_EQ(testing::ListFolder(dir.Path()), (Names{"other", "out"}));
  EXPECT_EQ(Text(dir / "out"), "new");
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
  ASSERT_EQ(::symlink((elsewhere / "real").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

  for (const char* name : {"link", "dangling"}) {
    StagedOutput staged(dir / name);
    Write(staged.File(), name);
    staged.Commit();
  }
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Text(elsewhere / "real"), "link");
  ASSERT_EQ(::stat((elsewhere / "real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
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
