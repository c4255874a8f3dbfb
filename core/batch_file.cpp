/*
 * Builds the Windows batch file that joins a series' pieces back into its base file with `copy
 * /b`, encoded in code page 936 with CR LF line ends. BatchRefusal decides first whether the base
 * name can appear in such a file at all, and the writers expect it to have passed. Copy lines stay
 * under kBatchLineLimit bytes. One line names every piece when that fits; otherwise the copy is
 * split over lines that each append more pieces to the target. Writing and JoinBatchSize share one
 * text generator, so the size given equals the bytes written.
 */
#include "core/batch_file.h"

#include <cctype>
#include <optional>

#include "core/piece_names.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace trelvo {
namespace {

bool NeedsQuotes(const std::string& name) {
  return name.find_first_of(" \t&|<>^(),;=+") != std::string::npos;
}

// Doubling keeps cmd from reading %name% as a variable: "50%.txt" becomes "50%%.txt".
std::string PercentDoubled(const std::string& name) {
  std::string escaped;
  for (char c : name) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string AlwaysQuoted(const std::string& name) {
  std::string quoted(1, '"');
  quoted += PercentDoubled(name);
  quoted += '"';
  return quoted;
}

// `cmd` takes these names, with any extension, as devices: AUX.TXT is the
// serial port, and a `copy /b` naming one reads or writes the device.
bool IsDeviceName(const std::string& base) {
  // Only the part before the first dot is checked, with trailing spaces dropped and upper-cased:
  // "aux .txt" gives "AUX".
  std::string stem = base.substr(0, base.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

std::size_t Digits(std::int64_t k) { return Series::Suffix(k).size(); }

std::size_t EncodedSize(const std::string& text) {
  const auto encoded = platform::ToCodePage936(text);
  // Falls back to the UTF-8 length when the text cannot be encoded.
  return encoded ? encoded->size() : text.size();
}

// Byte lengths in code page 936 of the parts of a copy line.
struct LineSizes {
  // `name` counts the doubled percent signs, since those bytes are written, and `quotes` is 2 when
  // BatchQuoted wraps the name.
  explicit LineSizes(const std::string& base)
      : quotes(NeedsQuotes(base) ? 2 : 0), name(EncodedSize(PercentDoubled(base))) {}
  // A piece name is the base, one byte, then the suffix. A quoted 3-byte base with a three-digit
  // suffix takes 3 + 1 + 3 + 2 = 9.
  std::size_t Piece(std::int64_t k) const { return name + 1 + Digits(k) + quotes; }
  std::size_t quotes;
  std::size_t name;
};

bool SingleLineFits(const std::string& base, std::int64_t n) {
  const LineSizes sizes(base);
  std::size_t length = std::string("copy /b ").size() + 1 + sizes.name + sizes.quotes;
  for (std::int64_t k = 1; k <= n; ++k) {
    // Each piece after the first adds " + ". The loop returns as soon as the limit is passed, so a
    // huge series costs at most one line's worth of counting.
    length += sizes.Piece(k) + (k > 1 ? 3 : 0);
    if (length > kBatchLineLimit) return false;
  }
  return true;
}

// The batch file's bytes, a part at a time. The name must have passed
// BatchRefusal, so that every line can be encoded.
void ForEachBatchText(const std::string& base, std::int64_t n,
                      const std::function<void(const std::string&)>& part) {
  // < and > would redirect: ^ makes echo print them.
  part(std::string("@echo off\r\necho Created by Trelvo.  E-mail:") + kContactName + " ^<" +
       kContactEmail + "^>\r\n");
  // Each copy line becomes one part, converted to code page 936 and ended with CR LF.
  ForEachBatchCopyLine(base, n, [&](const std::string& line) {
    part(*platform::ToCodePage936(line) + "\r\n");
  });
}

}  // namespace

// The checks run in a fixed order, and the first that applies gives the reason; an empty result
// means the name can be written. An empty base is refused by the trailing space or dot check.
std::string BatchRefusal(const std::string& base) {
  if (base.find('"') != std::string::npos) {
    return "文件名中含有双引号（\"），批处理命令无法安全地引用它";
  }
  for (unsigned char c : base) {
    if (c < 0x20 || c == 0x7f) {
      return "文件名中含有换行符、制表符或其他控制字符，Windows 的文件名不能含有它们";
    }
  }
  if (base.find_first_of("\\/:*?<>|") != std::string::npos) {
    return "文件名中含有 Windows 文件名不允许的字符（\\ / : * ? < > |）";
  }
  if (base.empty() || base.back() == ' ' || base.back() == '.') {
    return "文件名以空格或句点结尾，Windows 会去掉它们而写成另一个文件";
  }
  if (IsDeviceName(base)) {
    return "文件名是 Windows 的设备名（CON、PRN、AUX、NUL、COM1～COM9、LPT1～LPT9、CONIN$、CONOUT$，"
           "带不带扩展名都一样），cmd 会把它当作设备而不是文件";
  }
  if (!platform::ToCodePage936(base)) {
    return "文件名中含有简体中文 Windows（代码页 936）无法表示的字符";
  }
  return {};
}

std::string BatchQuoted(const std::string& name) {
  return NeedsQuotes(name) ? AlwaysQuoted(name) : PercentDoubled(name);
}

std::string BatchCommandLine(const std::string& base, std::int64_t n) {
  // Only the pieces' names go into the line, never their folder.
  const Series series({}, base);
  std::string line = "copy /b " + BatchQuoted(series.PieceName(1));
  for (std::int64_t k = 2; k <= n; ++k) line += " + " + BatchQuoted(series.PieceName(k));
  return line + " " + BatchQuoted(base);
}

void ForEachBatchCopyLine(const std::string& base, std::int64_t n,
                          const std::function<void(const std::string&)>& line) {
  if (SingleLineFits(base, n)) {
    line(BatchCommandLine(base, n));
    return;
  }
  const LineSizes sizes(base);
  const Series series({}, base);
  // In the split form the target is always quoted, and targetSize counts its two quote marks.
  const std::string target = AlwaysQuoted(base);
  const std::size_t targetSize = sizes.name + 2;
  std::string text;
  std::size_t size = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    const std::size_t piece = sizes.Piece(k);
    // Each line takes at least one piece; a line is full when the next piece
    // and the target would pass the limit.
    if (!text.empty() && size + 3 + piece + 1 + targetSize > kBatchLineLimit) {
      line(text + " " + target);
      text.clear();
    }
    if (text.empty()) {
      text = "copy /b ";
      size = text.size();
      // Lines after the first begin with the target itself, so each copies the file joined so far
      // plus its next pieces back onto the target.
      if (k > 1) {
        text += target + " + ";
        size += targetSize + 3;
      }
    } else {
      text += " + ";
      size += 3;
    }
    text += BatchQuoted(series.PieceName(k));
    size += piece;
  }
  line(text + " " + target);
}

void WriteJoinBatch(const Series& series, std::int64_t n, bool durable) {
  const std::string& base = series.Base();
  const std::string path = series.CompanionPath(Companion::Batch);
  const std::string refusal = BatchRefusal(base);
  // A refused name throws before the file is touched. WriteJoinBatchOrExplain shows a message
  // instead.
  if (!refusal.empty()) throw Failure(FailureKind::Refused, path, refusal);

  std::string text;
  platform::WriteReplacing(
      path,
      [&](platform::OutputFile& out) {
        ForEachBatchText(base, n, [&](const std::string& part) {
          text += part;
          // Text is gathered and written in chunks of at least 64 KiB, and the remainder is
          // written after the last part.
          if (text.size() >= (1u << 16)) {
            out.Write(text.data(), text.size());
            text.clear();
          }
        });
        out.Write(text.data(), text.size());
      },
      durable);
}

// Runs the same generator without writing, so the count matches what WriteJoinBatch writes. Like
// it, it needs a name that passed BatchRefusal.
std::int64_t JoinBatchSize(const std::string& base, std::int64_t n) {
  std::int64_t size = 0;
  ForEachBatchText(base, n, [&](const std::string& part) {
    size += static_cast<std::int64_t>(part.size());
  });
  return size;
}

bool WriteJoinBatchOrExplain(WindowOps& window, const Series& series, std::int64_t n,
                             bool durable) {
  const std::string refusal = BatchRefusal(series.Base());
  if (refusal.empty()) {
    WriteJoinBatch(series, n, durable);
    return true;
  }
  // Instead of throwing, a refused name gives a warning that the split finished without a batch
  // file, and false.
  window.MessageBox("分割完毕，但没有生成合并批处理文件：" + refusal + "。\r\n请用本程序合并这些文件。",
                    Buttons::Ok, Icon::Exclamation);
  return false;
}

}  // namespace trelvo
