#include "core/options_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/failure.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(OptionsFile, DesignedValuesHaveTheirExactBytes) {
  testing::TempFolder dir;
  const std::string path = OptionsFilePath(dir.Path());
  EXPECT_EQ(path, dir / "Trelvo.Opx");
  EXPECT_EQ(ReadOptionsFile(path), std::nullopt);
  WriteOptionsFile(path, OptionsRecord::Designed());
  EXPECT_EQ(testing::ReadBytes(path), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(ReadOptionsFile(path), OptionsRecord::Designed());
}

TEST(OptionsFile, ReadsFieldsAsSignedLittleEndian) {
  testing::TempFolder dir;
  const std::string path = dir / "Trelvo.Opx";
  testing::WriteBytes(path, {2, 0, 0, 1, 0xFF, 0xFF, 0, 0, 1, 0, 5, 0});
  const auto record = ReadOptionsFile(path);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fields, (std::array<std::int16_t, 6>{2, 256, -1, 0, 1, 5}));
}

TEST(OptionsFile, ALongerFileKeepsItsTailAndAShorterOneReadsZeros) {
  testing::TempFolder dir;
  const std::string path = dir / "Trelvo.Opx";
  Bytes longer(20, 0xAB);
  testing::WriteBytes(path, longer);
  OptionsRecord record;
  record[Option::ExitWhenDone] = kGreyed;
  WriteOptionsFile(path, record);
  Bytes expected(20, 0xAB);
  const Bytes head{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(testing::ReadBytes(path), expected);

  testing::WriteBytes(path, {1, 0, 2});  // a field and a half
  const auto shorter = ReadOptionsFile(path);
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->fields, (std::array<std::int16_t, 6>{1, 2, 0, 0, 0, 0}));
}

TEST(OptionsFile, AReadOnlyFileCountsAsPresent) {
  testing::TempFolder dir;
  const std::string path = dir / "Trelvo.Opx";
  testing::WriteBytes(path, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  testing::MakeReadOnly(path);
  const auto record = ReadOptionsFile(path);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)[Option::MakeBatch], 1);
}

// Beside the program, as every copy of it expects, wherever this user may
// write there; else in the user's folder. A place without a file yet starts
// from the other place's choices.
TEST(OptionsPlace, BesideTheProgramWhereItMayWriteElseInTheUsersFolder) {
  testing::TempFolder program;
  testing::TempFolder home;
  const OptionsPlace place{program.Path(), home / "config/trelvo/"};
  const std::string beside = program / "Trelvo.Opx";
  const std::string own = home / "config/trelvo/Trelvo.Opx";
  OptionsRecord first = OptionsRecord::Designed();
  OptionsRecord second = first;
  second[Option::MakeBatch] = kChecked;
  OptionsRecord third = second;
  third[Option::ExitWhenDone] = kChecked;

  WriteOptions(place, first);
  EXPECT_EQ(ReadOptionsFile(beside), first);
  EXPECT_TRUE(testing::ListFolder(home.Path()).empty());
  testing::RemoveFile(beside);

  {  // installed where the user may not write
    testing::ImmutableFile locked(program.Path());
    if (!locked.Made()) GTEST_SKIP() << "this file system cannot make a folder refuse new files";
    EXPECT_EQ(ReadOptions(place), std::nullopt);
    WriteOptions(place, second);  // makes both levels of the user's folder
    EXPECT_EQ(ReadOptionsFile(own), second);
    EXPECT_EQ(ReadOptions(place), second);
  }
  EXPECT_FALSE(testing::Exists(beside));

  // A copy where the user may write starts from the user's choices and
  // keeps its own beside it.
  EXPECT_EQ(ReadOptions(place), second);
  WriteOptions(place, third);
  EXPECT_EQ(ReadOptionsFile(beside), third);
  EXPECT_EQ(ReadOptionsFile(own), second);
  EXPECT_EQ(ReadOptions(place), third);

  // A file beside the program that the user may not write (made by an
  // administrator) gives the choices until the user has some; it is never
  // written.
  testing::RemoveFile(own);
  testing::ImmutableFile fixed(beside);
  ASSERT_TRUE(fixed.Made());
  EXPECT_EQ(ReadOptions(place), third);
  WriteOptions(place, first);
  EXPECT_EQ(ReadOptionsFile(own), first);
  EXPECT_EQ(ReadOptions(place), first);
  EXPECT_EQ(ReadOptionsFile(beside), third);
}

// An installed program's folder is the system's: its options go to the
// user's folder even where it may write beside it (root may write anywhere),
// and a file an administrator put beside it is read, never written.
TEST(OptionsPlace, AnInstalledProgramKeepsNothingInItsFolder) {
  testing::TempFolder program;
  testing::TempFolder home;
  const OptionsPlace place{program.Path(), home / "config/trelvo/", true};
  const std::string beside = program / "Trelvo.Opx";
  const std::string own = home / "config/trelvo/Trelvo.Opx";
  OptionsRecord chosen = OptionsRecord::Designed();
  chosen[Option::MakeBatch] = kChecked;

  EXPECT_EQ(ReadOptions(place), std::nullopt);
  WriteOptions(place, chosen);
  EXPECT_EQ(testing::ListFolder(program.Path()), std::vector<std::string>{});
  EXPECT_EQ(ReadOptionsFile(own), chosen);
  EXPECT_EQ(ReadOptions(place), chosen);

  testing::RemoveFile(own);
  WriteOptionsFile(beside, OptionsRecord::Designed());  // the administrator's
  EXPECT_EQ(ReadOptions(place), OptionsRecord::Designed());
  WriteOptions(place, chosen);
  EXPECT_EQ(ReadOptionsFile(beside), OptionsRecord::Designed());
  EXPECT_EQ(ReadOptionsFile(own), chosen);

  // No user's folder at all: the administrator's choices are read, and
  // writing fails with a reason rather than falling back on the program's folder.
  const OptionsPlace homeless{program.Path(), "", true};
  EXPECT_EQ(ReadOptions(homeless), OptionsRecord::Designed());
  try {
    WriteOptions(homeless, chosen);
    ADD_FAILURE() << "the options were written somewhere";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), FailureKind::FolderNotFound);
    EXPECT_NE(failure.Description().find("HOME"), std::string::npos) << failure.Description();
  }
  EXPECT_EQ(ReadOptionsFile(beside), OptionsRecord::Designed());
}

}  // namespace
}  // namespace trelvo
