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

}  // namespace
}  // namespace trelvo
