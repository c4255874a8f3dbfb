/*
 * Tests how a join batch file is built and which names may get one. BatchCommandLine turns a base
 * name and a piece count into one `copy /b` line, and BatchRefusal returns a non-empty reason for
 * names that cmd cannot carry. WriteJoinBatch writes the three-line file at the path Series gives,
 * with names in code page 936. ForEachBatchCopyLine spreads a long series over several lines, each
 * within kBatchLineLimit. The tests pin the exact text for plain, quoted and percent-doubled
 * names, the refused and accepted sets, and that split lines name every piece once, in order.
 */
#include "core/batch_file.h"

#include <gtest/gtest.h>

#include "core/piece_names.h"
#include "platform/failure.h"
#include "platform/text_encoding.h"
#include "tests/support/temp_folder.h"

namespace trelvo {
namespace {

using Lines = std::vector<std::string>;

// Gathers the lines in the order ForEachBatchCopyLine hands them to the callback, so a test can
// compare them as one vector.
Lines CopyLines(const std::string& base, std::int64_t n) {
  Lines lines;
  ForEachBatchCopyLine(base, n, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

// Copies the bytes into a string unchanged, with no code-page conversion, so code-page-936 output
// compares byte for byte.
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(BatchCommandLine, ListsThePiecesAndTheTarget) {
  // Pieces are joined by " + " and the bare base name is the last word; a single piece has no '+'
  // at all.
  EXPECT_EQ(BatchCommandLine("clip.avi", 1), "copy /b clip.avi.001 clip.avi");
  EXPECT_EQ(BatchCommandLine("clip.avi", 3),
            "copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi");
  EXPECT_EQ(BatchCommandLine("data", 2), "copy /b data.001 + data.002 data");
}

TEST(BatchCommandLine, QuotesNamesThatCmdWouldOtherwiseSplitOrRun) {
  const struct {
    const char* base;
    const char* line;
  } cases[] = {
      {"my file.txt", "copy /b \"my file.txt.001\" + \"my file.txt.002\" \"my file.txt\""},
      {"a&b", "copy /b \"a&b.001\" + \"a&b.002\" \"a&b\""},
      {"x(1);y=2,z", "copy /b \"x(1);y=2,z.001\" + \"x(1);y=2,z.002\" \"x(1);y=2,z\""},
      {"a^b", "copy /b \"a^b.001\" + \"a^b.002\" \"a^b\""},
      {"x+y", "copy /b \"x+y.001\" + \"x+y.002\" \"x+y\""},
      {"a\tb", "copy /b \"a\tb.001\" + \"a\tb.002\" \"a\tb\""},
      {"100%", "copy /b 100%%.001 + 100%%.002 100%%"},
      {"50% off", "copy /b \"50%% off.001\" + \"50%% off.002\" \"50%% off\""},
      {"报告-v2_final.doc", "copy /b 报告-v2_final.doc.001 + 报告-v2_final.doc.002 报告-v2_final.doc"},
  };
  // Names with a blank, '&', parentheses, ';', '=', ',', '^', '+' or a tab are quoted whole,
  // suffix included, while '%' is doubled and adds no quotes by itself: "100%" stays unquoted.
  for (const auto& c : cases) EXPECT_EQ(BatchCommandLine(c.base, 2), c.line) << c.base;
}

TEST(BatchRefusal, RefusesNamesThatCmdCannotHoldSafely) {
  const char* const refused[] = {
      "x\"&echo PWNED>pwned1.txt&\"y",  // would close its quotes and run a command
      "a\nb", "a\rb", "a\tb", "a\x01z", "a\x7fz",  // no Windows name holds a control character
      "a|b", "a<b", "a>b", "a*b", "a?b", "a:b", "a\\b",
      "trailing ", "dotted.",  // Windows drops these ends and would write another file
      "smile😀", "caf\xe9",   // not in code page 936 / not UTF-8
  };
  // Only whether a reason is given is checked here, not its wording.
  for (const char* base : refused) EXPECT_NE(BatchRefusal(base), "") << base;
  // A leading blank is accepted although a trailing one is not, and '&', '%', '^' and '!' pass,
  // since the command line quotes or doubles what cmd would act on.
  const char* const accepted[] = {"clip.avi", "my file.txt", " leading", "a&b", "100%",
                                  "x(1);y=2,z", "ex!cl", "a^b", "中文名字.doc", "€uro"};
  for (const char* base : accepted) EXPECT_EQ(BatchRefusal(base), "") << base;
}

// `cmd` opens the device for such a name, whatever its extension: running
// aux.txt.bat would wait for the serial port.
TEST(BatchRefusal, RefusesWindowsDeviceNamesWithOrWithoutAnExtension) {
  const char* const devices[] = {"aux.txt", "CON",     "nul",        "COM1",  "LPT1.log", "PRN.dat",
                                 "CONIN$",  "conout$", "Com9.tar.gz", "AUX .txt", "lpt5"};
  for (const char* base : devices) {
    // The device refusal is told apart from other refusals by the text it contains; a blank before
    // the extension and a double extension still count as the device.
    EXPECT_NE(BatchRefusal(base).find("设备名"), std::string::npos) << base;
  }
  // Only an exact device stem is refused: longer or shorter stems, COM0, COM10, a leading dot or a
  // word before the device name are ordinary files.
  const char* const files[] = {"CONSOLE", "COM10", "COM0", "LPT", "auxiliary.txt", "xcon",
                               "con_1.txt", "NULL", ".con", "my aux.txt"};
  for (const char* base : files) EXPECT_EQ(BatchRefusal(base), "") << base;
}

TEST(WriteJoinBatch, WritesExactlyThreeCrLfLinesOverAnyLongerFile) {
  testing::TempFolder dir;
  // The longer file is there first so the test shows the batch file is cut to its three lines,
  // with none of the old bytes left after them.
  testing::WriteBytes(dir / "clip.avi.bat", std::vector<std::uint8_t>(500, 'x'));
  WriteJoinBatch(Series(dir.Path(), "clip.avi"), 3);
  const std::string expected = std::string("@echo off\r\n") +
                               "echo Created by Trelvo.  E-mail:Trelvo Developers ^<trelvo@example.com^>\r\n" +
                               "copy /b clip.avi.001 + clip.avi.002 + clip.avi.003 clip.avi\r\n";
  EXPECT_EQ(Text(testing::ReadBytes(dir / "clip.avi.bat")), expected);
}

TEST(WriteJoinBatch, WritesNamesInCodePage936AndRefusesUnsafeOnes) {
  testing::TempFolder dir;
  WriteJoinBatch(Series(dir.Path(), "中文"), 1);
  const std::string text = Text(testing::ReadBytes(dir / "中文.bat"));
  // 中 is D6 D0 and 文 is CE C4 in code page 936.
  EXPECT_NE(text.find("copy /b \xd6\xd0\xce\xc4.001 \xd6\xd0\xce\xc4\r\n"), std::string::npos);

  try {
    // A quotation mark is refused with a Failure of kind Refused before anything is written; the
    // check after the catch confirms that no .bat file appeared.
    WriteJoinBatch(Series(dir.Path(), "a\"b"), 2);
    FAIL() << "a name with a quotation mark got a batch file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Kind(), FailureKind::Refused);
  }
  EXPECT_FALSE(testing::Exists(dir / "a\"b.bat"));
}

// The pieces named by the lines, in order, and whether every line is short
// enough and appends to the target after the first.
void ExpectLinesJoinAllPieces(const std::string& base, std::int64_t n, const Lines& lines) {
  // Every line ends with the quoted target, and every line after the first starts by naming the
  // target followed by " + ", which makes copy append to what the earlier lines wrote.
  const std::string target = " \"" + base + "\"";
  std::int64_t next = 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The limit is measured in code-page-936 bytes, as the batch file is written, not in UTF-8
    // bytes; a Chinese character takes three bytes in UTF-8 but two in 936.
    EXPECT_LE(platform::ToCodePage936(line)->size(), kBatchLineLimit);
    ASSERT_EQ(line.substr(line.size() - target.size()), target);
    std::string rest = line.substr(0, line.size() - target.size());
    const std::string head = i == 0 ? "copy /b " : "copy /b \"" + base + "\" + ";
    ASSERT_EQ(rest.substr(0, head.size()), head) << line.substr(0, 80);
    rest = rest.substr(head.size());
    // When no " + " is left, find returns npos and min clamps end to the size, so the last name is
    // taken and at moves past the end, which ends the loop.
    for (std::size_t at = 0; at <= rest.size();) {
      const std::size_t end = std::min(rest.find(" + ", at), rest.size());
      // Names are checked against Series' own piece naming, and next carries on from line to line,
      // so numbering must continue without restarting.
      EXPECT_EQ(rest.substr(at, end - at), Series({}, base).PieceName(next));
      ++next;
      at = end + 3;
    }
  }
  // next ends one past the last piece named, so a dropped, repeated or extra piece fails here.
  EXPECT_EQ(next, n + 1);
}

TEST(ForEachBatchCopyLine, KeepsOneLineWhileItFitsAndAppendsOverSeveralBeyond) {
  // The largest series whose single line fits keeps today's line exactly.
  std::int64_t fits = 1;
  // Grows the count until one more piece would push the single line past kBatchLineLimit, which
  // finds the largest series that still fits on one line.
  while (platform::ToCodePage936(BatchCommandLine("报告.doc", fits + 1))->size() <= kBatchLineLimit) {
    ++fits;
  }
  EXPECT_EQ(CopyLines("报告.doc", fits), Lines{BatchCommandLine("报告.doc", fits)});

  // One piece beyond what fits needs exactly two lines.
  const Lines split = CopyLines("报告.doc", fits + 1);
  EXPECT_EQ(split.size(), 2u);
  ExpectLinesJoinAllPieces("报告.doc", fits + 1, split);

  // 20000 pieces take more than 30 lines; the exact number depends on the limit and is not pinned.
  const Lines many = CopyLines("big.bin", 20000);
  EXPECT_GT(many.size(), 30u);
  ExpectLinesJoinAllPieces("big.bin", 20000, many);
}

}  // namespace
}  // namespace trelvo
