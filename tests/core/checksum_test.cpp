/*
 * Tests the checksum code and the companion files built on it. Crc32 accumulates the standard
 * CRC-32 over bytes fed in any split, and ParseChecksumText reads the size and CRC from a
 * key=value companion. ReadSfvFile and WriteSfvFile read and write the CRC of each piece of one
 * series. SplitFixed and SplitToFloppies write the .crc and .sfv companions only when the Verify
 * option is checked. zlib's crc32 is the reference value throughout, and the round-trip tests hold
 * WriteSfvFile and SfvRefusal to one rule: every name written reads back exactly, and every
 * refused name throws.
 */
#include "core/checksum.h"

#include <zlib.h>

#include <random>

#include <gtest/gtest.h>

#include "core/sfv_file.h"
#include "core/split_fixed.h"
#include "core/split_span.h"
#include "platform/failure.h"
#include "platform/version.h"
#include "tests/support/fake_volume.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 100,000 bytes whose CRC-32, F730CAA8, was computed with Python's zlib.crc32.
Bytes KnownInput() {
  // Byte i is (i * 7 + 3) mod 256, through the cast, a pattern any tool can rebuild to check the
  // stated CRC.
  Bytes bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Makes the bytes a string unchanged, for comparing file contents with expected text.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Crc32, IsTheStandardChecksumHoweverTheBytesArrive) {
  Crc32 check;
  const std::string nine = "123456789";
  // "123456789" is the customary CRC-32 check input, whose standard result is CBF43926.
  check.Update(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size());
  EXPECT_EQ(check.Value(), 0xCBF43926u);

  const Bytes known = KnownInput();
  Crc32 whole;
  whole.Update(known.data(), known.size());
  EXPECT_EQ(whole.Value(), 0xF730CAA8u);

  // Uneven pieces, as copies hand them over, against zlib's own CRC.
  const Bytes random = testing::RandomBytes(3 << 20, 7);
  Crc32 pieces;
  std::size_t at = 0;
  // The steps add up to 1,052,754 bytes and cut the data at odd offsets on both sides of word and
  // buffer sizes; the last Update takes the remaining 2,092,974 bytes of the 3 MiB.
  for (std::size_t step : {1u, 15u, 64u, 4095u, 1u << 20, 3u}) {
    pieces.Update(random.data() + at, step);
    at += step;
  }
  pieces.Update(random.data() + at, random.size() - at);
  EXPECT_EQ(pieces.Value(), crc32(0, random.data(), static_cast<uInt>(random.size())));
  // Crc32Text gives eight upper-case hex digits and keeps leading zeros.
  EXPECT_EQ(Crc32Text(0x0000ABCDu), "0000ABCD");
}

TEST(ChecksumFile, ReadsOursAndOtherToolsAndRefusesWhatIsNotOne) {
  // Keys match in any case, blanks around '=' are allowed, and LF-only lines, a UTF-8 BOM, unknown
  // keys and section lines are ignored. Both size and crc32 are required while filename is not; a
  // CRC with nine digits or a non-hex digit, a negative or empty size, or any key given twice
  // rejects the whole text.
  const struct {
    const char* text;
    std::optional<std::int64_t> size;
    std::uint32_t crc;
  } cases[] = {
      {"filename=a.iso\r\nsize=5000\r\ncrc32=0A1B2C3D\r\n", 5000, 0x0A1B2C3D},
      {"filename=a.iso\nsize=5000\ncrc32=0a1b2c3d\n", 5000, 0x0A1B2C3D},
      {"FileName=a.iso\nSIZE=12\nCRC32=ff\ncomment=made elsewhere\n[x]\n", 12, 0xFF},
      {"crc32 = DEADBEEF\r\nsize = 7", 7, 0xDEADBEEF},
      {"filename=a.iso\r\ncrc32=0A1B2C3D\r\n", std::nullopt, 0},
      {"size=5000\r\n", std::nullopt, 0},
      {"size=5000\r\ncrc32=0A1B2C3G\r\n", std::nullopt, 0},
      {"size=5000\r\ncrc32=0A1B2C3D9\r\n", std::nullopt, 0},
      {"size=-1\r\ncrc32=0A1B2C3D\r\n", std::nullopt, 0},
      {"size=\r\ncrc32=0A1B2C3D\r\n", std::nullopt, 0},
      {"\x7f" "ELF binary garbage", std::nullopt, 0},
      {"\xEF\xBB\xBF" "filename=a.iso\r\nsize=5000\r\ncrc32=0A1B2C3D\r\n", 5000, 0x0A1B2C3D},
      {"size=5000\r\ncrc32=0A1B2C3D\r\nsize=4096\r\n", std::nullopt, 0},
      {"size=5000\r\ncrc32=0A1B2C3D\r\nCRC32=0A1B2C3D\r\n", std::nullopt, 0},
      {"filename=a\r\nfilename=b\r\nsize=5000\r\ncrc32=0A1B2C3D\r\n", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto record = ParseChecksumText(c.text);
    ASSERT_EQ(record.has_value(), c.size.has_value()) << c.text;
    // A rejected text has nothing more to compare; its size and crc in the table are placeholders.
    if (!record) continue;
    EXPECT_EQ(record->size, *c.size) << c.text;
    EXPECT_EQ(record->crc, c.crc) << c.text;
  }
}

TEST(PieceChecksums, ReadsOursAndOtherToolsAndRefusesWhatIsNotOne) {
  using Entries = std::vector<PieceCrcs::Entry>;
  const struct {
    const char* what;
    std::string text;
    std::optional<Entries> entries;  // none: not an .sfv
  } cases[] = {
      {"ours", "; trelvo\r\nv.001 0000000A\r\nv.002 FFFFFFFF\r\n", Entries{{1, 10}, {2, 0xFFFFFFFF}}},
      {"LF, lowercase, a BOM, no last line break", "\xEF\xBB\xBFv.002 abcdef01\nv.001 00000001",
       Entries{{1, 1}, {2, 0xABCDEF01}}},
      {"blank and comment lines, other files", "\n; c\nother.bin 12345678\nv.001 12345678\n\n",
       Entries{{1, 0x12345678}}},
      {"a blank in the series' name", "w v.001 00000002\r\n", Entries{}},
      {"blanks before the CRC", "v.001   00000003 \r\n", Entries{{1, 3}}},
      {"names as cksfv ./v.00? lists them", "./v.001 00000001\n././v.002 00000002\n",
       Entries{{1, 1}, {2, 2}}},
      {"a name in another folder is none of its pieces", "x/v.001 00000001\n.//v.002 00000002\n",
       Entries{}},
      {"a piece listed twice", "v.001 00000001\nv.001 00000002\n", std::nullopt},
      {"seven hex digits", "v.001 0000001\n", std::nullopt},
      {"no CRC", "v.001\n", std::nullopt},
      {"not hex", "v.001 0000000G\n", std::nullopt},
      {"a comment as long as a line may be",
       "; " + std::string(kSfvLineLimit - 2, 'c') + "\nv.001 00000001\n", Entries{{1, 1}}},
      {"a comment a byte longer", "; " + std::string(kSfvLineLimit - 1, 'c') + "\nv.001 00000001\n",
       std::nullopt},
      {"a last line a byte longer", "v.001 00000001\n; " + std::string(kSfvLineLimit - 1, 'c'),
       std::nullopt},
  };
  // Each case overwrites the same v.sfv and reads it for the base "v". Only lines naming v's
  // pieces count: other files and names in another folder are skipped, and a leading "./", even
  // repeated, is stripped. A piece listed twice or a bad CRC rejects the file. A line of exactly
  // kSfvLineLimit bytes is read, while one a byte longer rejects the file, even when it is the
  // last line.
  testing::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteBytes(dir / "v.sfv", Bytes(c.text.begin(), c.text.end()));
    const auto read = ReadSfvFile(dir / "v.sfv", "v");
    ASSERT_EQ(read.has_value(), c.entries.has_value());
    if (read) {
      // Listed gives the entries in piece order whatever order the file uses, as the case with
      // .002 before .001 shows.
      EXPECT_EQ(read->Listed(), *c.entries);
    }
  }
}

// Every name we write an .sfv for reads back as written; the names we
// refuse are those whose lines would not.
TEST(PieceChecksums, WhatIsWrittenIsReadBackTheSame) {
  testing::TempFolder dir;
  const std::vector<std::uint32_t> crcs = {0x0000000A, 0xFFFFFFFF, 0x12345678};
  // Returns whether the name was written; a name SfvRefusal rejects must make WriteSfvFile throw,
  // so the refusal and the writer never disagree.
  const auto roundTrip = [&](const std::string& base) {
    SCOPED_TRACE(::testing::PrintToString(base));
    if (!SfvRefusal(base).empty()) {
      EXPECT_THROW(WriteSfvFile(dir / "v.sfv", base, crcs, false), Failure);
      return false;
    }
    WriteSfvFile(dir / "v.sfv", base, crcs, false);
    const auto read = ReadSfvFile(dir / "v.sfv", base);
    EXPECT_TRUE(read.has_value());
    if (read) {
      EXPECT_EQ(read->Listed(),
                (std::vector<PieceCrcs::Entry>{{1, crcs[0]}, {2, crcs[1]}, {3, crcs[2]}}));
    }
    return true;
  };
  // A leading ';', any CR or LF, the empty name and a 40,000-byte name are refused, while tabs,
  // trailing blanks, a blank before ';', a leading BOM and a name that itself looks like an .sfv
  // line are written.
  const struct {
    std::string base;
    bool written;
  } table[] = {
      {"clip.avi", true},       {"", false},          {"a b", true},
      {"a\tb ", true},          {" ;x", true},         {"x;y", true},
      {"\xEF\xBB\xBF" "bom", true},  {"x.001 12345678", true}, {"视频 01", true},
      {";x", false},            {";", false},          {"a\nb", false},
      {"c\rd", false},          {"e\r", false},        {std::string(40000, 'n'), false},
  };
  for (const auto& c : table) EXPECT_EQ(roundTrip(c.base), c.written);

  // Names made of the bytes the format gives a meaning, and a few others.
  const std::string alphabet = ";; \t\r\n.0a9F\xEF\xBB\xBF\x01=";
  // The fixed seed gives the same names on every run; each name is 0 to 11 bytes drawn from the
  // alphabet, so the empty name comes up too.
  std::mt19937 random(11);
  int written = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string base(random() % 12, '\0');
    for (char& c : base) c = alphabet[random() % alphabet.size()];
    written += roundTrip(base) ? 1 : 0;
  }
  // At least 300 of the 2000 names must be writable, so the loop exercises the full round trip and
  // not only the refusal.
  EXPECT_GT(written, 300);

  // The refused names broke the file: one that begins with ';' read as
  // comments, a line break cut the line.
  for (const std::string base : {";x", "a\nb"}) {
    const std::string text = base + ".001 0000000A\r\n";
    testing::WriteBytes(dir / "v.sfv", Bytes(text.begin(), text.end()));
    const auto read = ReadSfvFile(dir / "v.sfv", base);
    // Passes when the file is not read at all or has no entry for piece 1.
    EXPECT_FALSE(read && read->Of(1)) << ::testing::PrintToString(base);
  }
}

TEST(ChecksumFile, AVerifiedSplitWritesItsCompanionBesideThePieces) {
  testing::TempFolder src, dst;
  testing::WriteBytes(src / "clip.avi", KnownInput());
  // Only kChecked writes companions; kGreyed writes none, like kUnchecked.
  for (int verify : {kChecked, kUnchecked, kGreyed}) {
    testing::RecordingWindow window;
    window.SetOption(Option::Verify, verify);
    AppState state;
    // 100,000 bytes in 30,000-byte pieces make four pieces, the last of 10,000 bytes, which is why
    // the loop stops at 4.
    ASSERT_EQ(SplitFixed(window, state, src / "clip.avi", {dst.Path()}, 30000), SplitOutcome::Done);
    if (verify == kChecked) {
      EXPECT_EQ(Text(testing::ReadBytes(dst / "clip.avi.crc")),
                "filename=clip.avi\r\nsize=100000\r\ncrc32=F730CAA8\r\n");
      // Each piece's CRC-32 as zlib takes it, in the SFV form.
      std::string sfv = "; trelvo " TRELVO_VERSION ": CRC-32 of each piece of clip.avi\r\n";
      for (int k = 1; k <= 4; ++k) {
        const std::string piece = "clip.avi.00" + std::to_string(k);
        const Bytes bytes = testing::ReadBytes(dst / piece);
        sfv += piece + " " + Crc32Text(static_cast<std::uint32_t>(
                                 crc32(0, bytes.data(), static_cast<uInt>(bytes.size())))) + "\r\n";
      }
      EXPECT_EQ(Text(testing::ReadBytes(dst / "clip.avi.sfv")), sfv);
    } else {
      EXPECT_FALSE(testing::Exists(dst / "clip.avi.crc")) << verify;
      EXPECT_FALSE(testing::Exists(dst / "clip.avi.sfv")) << verify;
    }
    // Clears the companions so the next Verify setting starts from a folder without them.
    testing::RemoveFile(dst / "clip.avi.crc");
    if (verify == kChecked) testing::RemoveFile(dst / "clip.avi.sfv");
  }
}

TEST(ChecksumFile, ASpanSplitPutsItsCompanionOnTheDiskOfTheLastPiece) {
  testing::TempFolder src;
  const Bytes source = testing::RandomBytes(2500, 3);
  testing::WriteBytes(src / "clip.avi", source);
  // Three 1000-byte disks hold the 2500 bytes; each question the split shows is answered by
  // inserting the next disk and pressing OK.
  testing::FakeVolume volume;
  volume.AddDisk(1000);
  volume.AddDisk(1000);
  volume.AddDisk(1000);
  volume.Insert(0);
  testing::RecordingWindow window;
  window.SetOption(Option::Verify, kChecked);
  window.onQuestion = [&](const testing::ShownMessage&) {
    volume.Insert(volume.Inserted() + 1);
    window.Answer(Answer::Ok);
  };
  AppState state;
  ASSERT_EQ(SplitToFloppies(window, state, volume, src / "clip.avi"), SplitOutcome::Done);
  // zlib's crc32 returns an unsigned long, printed with %08lX as eight upper-case hex digits to
  // match the file's format.
  char expected[64];
  std::snprintf(expected, sizeof expected, "crc32=%08lX\r\n",
                crc32(0, source.data(), static_cast<uInt>(source.size())));
  EXPECT_EQ(Text(testing::ReadBytes(volume.DiskFolder(2) + "clip.avi.crc")),
            std::string("filename=clip.avi\r\nsize=2500\r\n") + expected);
  // The .crc goes to the third disk, which holds the last piece, and not to the first.
  EXPECT_FALSE(testing::Exists(volume.DiskFolder(0) + "clip.avi.crc"));
}

}  // namespace
}  // namespace trelvo
