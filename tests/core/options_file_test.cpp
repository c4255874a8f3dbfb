#include "core/options_file.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// Beside the program, as every copy of it expects; in the user's folder only
// when the program's folder refuses the file (an installed program), and
// from then on.
TEST(OptionsPlace, TheUsersFolderTakesTheFileOnlyWhenTheProgramsFolderRefusesIt) {
  testing::TempFolder program;
  testing::TempFolder home;
  const OptionsPlace place{program.Path(), home / "config/trelvo/"};
  const std::string beside = program / "Trelvo.Opx";
  const std::string own = home / "config/trelvo/Trelvo.Opx";
  OptionsRecord record = OptionsRecord::Designed();

  WriteOptions(place, record);
  EXPECT_EQ(ReadOptionsFile(beside), record);
  EXPECT_TRUE(testing::ListFolder(home.Path()).empty());
  testing::RemoveFile(beside);

  record[Option::MakeBatch] = kChecked;
  {
    testing::ImmutableFile locked(program.Path());
    if (!locked.Made()) GTEST_SKIP() << "this file system cannot make a folder refuse new files";
    WriteOptions(place, record);  // makes both levels of the user's folder
    EXPECT_EQ(ReadOptions(place), record);
  }
  EXPECT_EQ(ReadOptionsFile(own), record);

  record[Option::ExitWhenDone] = kChecked;
  WriteOptions(place, record);
  EXPECT_FALSE(testing::Exists(beside));
  EXPECT_EQ(ReadOptions(place), record);

  // A file beside the program (a copy carried with its options) comes first.
  WriteOptionsFile(beside, OptionsRecord::Designed());
  EXPECT_EQ(ReadOptions(place), OptionsRecord::Designed());
  record[Option::ShowCount] = kUnchecked;
  WriteOptions(place, record);
  EXPECT_EQ(ReadOptionsFile(beside), record);
}

}  // namespace
}  // namespace trelvo
