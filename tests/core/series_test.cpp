/*
 * Checks how Series names its pieces and companion files and how a name is read back as a piece.
 * Piece numbers are padded to three digits, longer numbers are written in full, and any other
 * zero-padding is rejected. A seeded random round trip then holds PieceName, OfPiece, PieceNumber
 * and IsFirstPiece to one another. Names tells the series' own files from names that differ by
 * suffix or base.
 */
#include "core/series.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

// The names other tools and the batch file rely on.
TEST(Series, NamesItsPiecesAndCompanions) {
  const Series series("", "clip.avi");
  const struct {
    std::int64_t k;
    const char* name;
  } pieces[] = {{1, "clip.avi.001"},   {12, "clip.avi.012"},    {999, "clip.avi.999"},
                {1000, "clip.avi.1000"}, {10000, "clip.avi.10000"}};
  for (const auto& p : pieces) {
    EXPECT_EQ(series.PieceName(p.k), p.name);
    EXPECT_EQ(Series::PieceNumber(p.name, "clip.avi"), p.k) << p.name;
  }
  EXPECT_EQ(series.CompanionName(Companion::Batch), "clip.avi.bat");
  EXPECT_EQ(series.CompanionName(Companion::Checksum), "clip.avi.crc");
  EXPECT_EQ(series.CompanionName(Companion::Sfv), "clip.avi.sfv");
  EXPECT_EQ(Series(testing::Native("/v/"), "a b ").PiecePath(2), testing::Native("/v/a b .002"));
  // FolderItself drops the trailing separator, except at the root, and gives "." for an empty
  // folder.
  EXPECT_EQ(Series(testing::Native("/v/"), "x").FolderItself(), testing::Native("/v"));
  EXPECT_EQ(Series(testing::Native("/"), "x").FolderItself(), testing::Native("/"));
  EXPECT_EQ(Series("", "x").FolderItself(), ".");
#ifdef _WIN32
  EXPECT_EQ(Series("C:\\", "x").FolderItself(), "C:\\");  // "C:" is another folder
#endif
}

TEST(Series, TellsItsPiecesFromNamesThatOnlyLookLikeThem) {
  const struct {
    const char* name;
    const char* base;  // of the series it is a piece of; null when none
    std::int64_t k;
  } cases[] = {
      {"clip.avi.001", "clip.avi", 1},
      {"clip.avi.2023", "clip.avi", 2023},
      {"x.tar.gz.007", "x.tar.gz", 7},
      {".001", nullptr, 0},            // no base
      {"clip.avi.000", nullptr, 0},    // no piece 0
      {"clip.avi.0100", nullptr, 0},   // not how 100 is written
      {"clip.avi.01", nullptr, 0},     // too short
      {"clip.avi.1a2", nullptr, 0},
      {"clip.avi.-01", nullptr, 0},
      {"clip.avi.1234567890123456789", nullptr, 0},  // past any count
      {"clip", nullptr, 0},
  };
  // A name that is no piece must give no Series; the loop then moves on, so Base, Folder and
  // PieceNumber are checked only for real pieces.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto series = Series::OfPiece(testing::Native("/v/") + c.name);
    ASSERT_EQ(series.has_value(), c.base != nullptr);
    if (!series) continue;
    EXPECT_EQ(series->Base(), c.base);
    EXPECT_EQ(series->Folder(), testing::Native("/v/"));
    EXPECT_EQ(Series::PieceNumber(c.name, c.base), c.k);
  }
  // Every name a series gives reads back as that series' piece of that
  // number, whatever the base holds.
  std::mt19937 random(7);
  // Dots and digits let a random base itself look like a piece name, such as "a.012", which the
  // parse must still keep whole.
  const std::string alphabet = "a.0912 ;\xE4";
  for (int i = 0; i < 5000; ++i) {
    std::string base(1 + random() % 10, ' ');
    for (char& c : base) c = alphabet[random() % alphabet.size()];
    // Numbers up to 200000 run from three-digit through six-digit suffixes.
    const std::int64_t k = 1 + static_cast<std::int64_t>(random() % 200000);
    const std::string name = Series("", base).PieceName(k);
    const auto parsed = Series::OfPiece(name);
    ASSERT_TRUE(parsed.has_value()) << name;
    EXPECT_EQ(parsed->Base(), base) << name;
    EXPECT_EQ(Series::PieceNumber(name, base), k) << name;
    EXPECT_EQ(Series::IsFirstPiece(name), k == 1) << name;
  }

  const Series series("", "clip.avi");
  // Any piece number and a companion suffix count as the series' own; the bare base, another
  // suffix, or a base that differs by one letter does not.
  EXPECT_TRUE(series.Names("clip.avi.2023"));
  EXPECT_TRUE(series.Names("clip.avi.sfv"));
  EXPECT_FALSE(series.Names("clip.avi"));
  EXPECT_FALSE(series.Names("clip.avi.txt"));
  EXPECT_FALSE(series.Names("clip.av.001"));
  EXPECT_FALSE(series.Names("xclip.avi.001"));
}

}  // namespace
}  // namespace trelvo
