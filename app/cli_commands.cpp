#include "app/cli_commands.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/cli_args.h"
#include "core/app_state.h"
#include "core/checksum.h"
#include "core/join_destination.h"
#include "core/join_panel.h"
#include "core/joiner.h"
#include "core/series_guard.h"
#include "core/series_verify.h"
#include "core/piece_names.h"
#include "core/split_fixed.h"
#include "core/split_messages.h"
#include "core/split_span.h"
#include "platform/removable_volume.h"
#include "platform/failure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/version.h"

namespace trelvo::cli {
namespace {

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty()) return std::string(".") + platform::kSeparator;
  return folder.back() == platform::kSeparator ? folder : folder + platform::kSeparator;
}

enum class FolderMade { Existed, Made, Impossible };

// Makes the last level of a destination folder, as the destination dialog
// does; Impossible (after saying so) when the folder cannot be there.
FolderMade MakeDestinationFolder(const std::string& folder, std::FILE* err) {
  try {
    platform::MakeFolder(folder);
    return FolderMade::Made;
  } catch (const Failure& failure) {
    if (failure.Kind() == FailureKind::Exists) return FolderMade::Existed;
    Printf(err, "%s\n", FailureLine(failure.During("建立文件夹")).c_str());
    return FolderMade::Impossible;
  }
}

// A file given twice (also by two names, through a link) would be joined
// twice, and its second deletion would fail: refused before anything is done.
bool RefuseRepeatedFiles(const std::vector<std::string>& files, std::FILE* err) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> seen;
  std::set<std::string> names;
  for (const auto& file : files) {
    std::string earlier = names.insert(file).second ? std::string() : file;
    if (earlier.empty()) {
      try {
        const platform::FileStamp stamp = platform::StampOf(file);
        const auto [it, fresh] = seen.emplace(std::make_pair(stamp.device, stamp.inode), file);
        if (!fresh) earlier = it->second;
      } catch (const Failure&) {
        // A missing file is the join's to report.
      }
    }
    if (!earlier.empty()) {
      Complain(err, Quoted(earlier) + " 和 " + Quoted(file) +
                        " 是同一个文件：--files 中每个文件只能给一次。没有合并。");
      return true;
    }
  }
  return false;
}

// Verification is on unless --no-verify, as the window's option starts.
int VerifyOption(const ParsedArgs& args) {
  return args.flags.count("--no-verify") ? kUnchecked : kChecked;
}

std::string ValueOr(const ParsedArgs& args, const std::string& option, const std::string& fallback) {
  const auto it = args.values.find(option);
  return it == args.values.end() ? fallback : it->second;
}

// Files of the series being written that are there already, and how to
// replace them; a long list is cut short.
std::string WouldReplace(const std::vector<std::string>& existing) {
  constexpr std::size_t kShown = 10;
  std::string text = "分割已取消，什么也没有写：下列文件已经存在，分割会替换或删除它们：\n";
  for (std::size_t i = 0; i < existing.size() && i < kShown; ++i) text += "  " + existing[i] + "\n";
  if (existing.size() > kShown) {
    text += "  ……共 " + std::to_string(existing.size()) + " 个文件\n";
  }
  return text + "要替换它们，请加上 --yes。\n";
}

// The piece size given with --size; one line for the user when it is none.
std::int64_t PieceSizeOption(const std::string& text) {
  const bool negative = !text.empty() && text.front() == '-';
  const auto size = ParseSize(negative ? text.substr(1) : text);
  if (!size) {
    throw std::invalid_argument("无效的分割大小：" + text +
                                "（可以写成 1457664、64K、1.5M、700MB、2GiB 或 fat32）");
  }
  if (negative || *size == 0) throw std::invalid_argument("分割大小至少为 1 字节：" + text);
  return *size;
}

// The number of pieces given with --parts.
std::int64_t PartsOption(const std::string& text) {
  const auto parts = ParseCount(text);
  if (!parts || *parts == 0) {
    throw std::invalid_argument("无效的分割份数：" + text + "（须为正整数）");
  }
  return *parts;
}

bool Quiet(const ParsedArgs& args) { return args.flags.count("--quiet") > 0; }

// The name given with --name for what has none of its own.
std::string PlainNameOption(const ParsedArgs& args, const std::string& form) {
  const auto it = args.values.find("--name");
  if (it == args.values.end()) throw std::invalid_argument(form + " 需要 --name");
  if (it->second.empty() || !IsPlainName(it->second)) {
    throw std::invalid_argument("--name 须是不带路径的文件名：" + it->second);
  }
  return it->second;
}

int RunSplit(const ParsedArgs& args, std::FILE* out, std::FILE* err, std::FILE* in,
             const platform::VolumeCheck& holdsAVolume) {
  if (args.positional.size() != 1) throw std::invalid_argument("split 需要且只需要一个源文件");
  const bool span = args.flags.count("--span") > 0;
  const auto sizeText = args.values.find("--size");
  const auto partsText = args.values.find("--parts");
  const bool sized = sizeText != args.values.end();
  const bool parted = partsText != args.values.end();
  if (int(span) + int(sized) + int(parted) != 1) {
    throw std::invalid_argument("split 需要 --size、--parts 或 --span（三者选一）");
  }
  const std::string& source = args.positional.front();
  // A stream has no length to cut into parts, no disk of its own to span
  // and no file to delete; its pieces need a name.
  const bool stream = source == "-";
  std::string streamName;
  if (stream) {
    if (!sized) throw std::invalid_argument("从标准输入分割时只能用 --size 指定分割大小");
    if (args.flags.count("--delete-source")) {
      throw std::invalid_argument("--delete-source 不能用于标准输入");
    }
    streamName = PlainNameOption(args, "split -");
  }
  // Before anything is looked at, as for every other usage error.
  const std::int64_t size = sized ? PieceSizeOption(sizeText->second) : 0;
  const std::int64_t parts = parted ? PartsOption(partsText->second) : 0;
  // The window's message for this assumes nothing was chosen; here a path was
  // given, and the system tells what is wrong with it.
  if (!stream) {
    try {
      platform::StampOfRegularFile(source);
    } catch (const Failure& failure) {
      Printf(err, "%s\n", FailureLine(failure.During(split_text::kSplitting)).c_str());
      return kExitFailed;
    }
  }
  const bool replace = args.flags.count("--yes") > 0;

  TerminalWindow window(args.flags.count("--yes") > 0, out, err, in);
  window.SetQuiet(Quiet(args));
  // The size is already on the command line; asking to confirm the count
  // would only stand in a script's way.
  window.SetOptionValue(Option::ShowCount, kUnchecked);
  window.SetOptionValue(Option::MakeBatch, args.flags.count("--batch") ? kChecked : kUnchecked);
  window.SetOptionValue(Option::DeleteAfterSplit,
                        args.flags.count("--delete-source") ? kChecked : kUnchecked);
  window.SetOptionValue(Option::Verify, VerifyOption(args));
  const ReplaceCheck mayReplace = [&](const std::vector<std::string>& existing) {
    if (!replace) Complain(err, WouldReplace(existing));
    return replace;
  };
  AppState state;
  SplitOutcome outcome;
  if (span) {
    platform::SystemRemovableVolume volume(ValueOr(args, "--volume", {}), holdsAVolume);
    outcome = SplitToFloppies(window, state, volume, source, mayReplace);
  } else {
    const std::string folder =
        WithTrailingSeparator(ValueOr(args, "--to", stream ? std::string() : FolderOf(source)));
    const FolderMade made = MakeDestinationFolder(folder, err);
    if (made == FolderMade::Impossible) return kExitFailed;
    // A split that leaves no series leaves no folder of its making either.
    const auto removeMadeFolder = [&] {
      if (made == FolderMade::Made) platform::RemoveEmptyFolder(folder);
    };
    try {
      if (stream) {
        outcome = SplitStandardInput(window, state, streamName, {folder, mayReplace}, size);
      } else if (parted) {
        outcome = SplitIntoParts(window, state, source, {folder, mayReplace}, parts);
      } else {
        outcome = SplitFixed(window, state, source, {folder, mayReplace}, size);
      }
    } catch (const OperationStopped&) {
      removeMadeFolder();
      throw;
    }
    if (outcome != SplitOutcome::Done && outcome != SplitOutcome::DoneWithoutBatch) {
      removeMadeFolder();
    }
  }
  if (outcome != SplitOutcome::Done && outcome != SplitOutcome::DoneWithoutBatch) {
    return kExitFailed;
  }
  window.PrintSplitStatus();
  return outcome == SplitOutcome::Done ? kExitOk : kExitNoBatch;
}

// Loads the series whose first piece is `first` into `state`, telling the
// user why not; an exit status when it cannot be joined or checked.
// `action` is what is to be done with it ("合并"). `lock` then holds the
// series against splits from before it is listed until the work is done,
// so that what is listed is what is joined or checked.
std::optional<int> LoadSeriesFrom(TerminalWindow& window, AppState& state,
                                  const std::string& first, const char* action, std::FILE* err,
                                  platform::SeriesLock& lock) {
  state.mode = Mode::SeriesJoin;
  const std::string seriesFolder = WithTrailingSeparator(FolderOf(first));
  // A series is found from its first piece only: from any other name the
  // pieces before it, or the series' name, would be misread.
  if (!Series::IsFirstPiece(FileNameOf(first))) {
    const std::string firstPiece = Series::FirstPieceNameLike(FileNameOf(first));
    if (firstPiece.empty()) {
      Complain(err, Quoted(first) +
                        ": 不是分割文件的第一个（名字以 .001 结尾），无法按顺序找到其余的分割文件。\n"
                        "要按给出的顺序合并任意文件，请用 join --files。");
    } else {
      Complain(err, Quoted(first) + ": 不是第一个分割文件，请从 " +
                        Quoted(seriesFolder + firstPiece) + " 开始" + action + "。");
    }
    return kExitFailed;
  }
  const std::string path = seriesFolder + FileNameOf(first);
  const std::string doing = std::string("读入要") + action + "的分割文件";
  const Series series = *Series::OfPiece(path);
  std::optional<platform::SeriesLock> held;
  try {
    FinishDeadSplitBeforeReading(window, series);
    held = LockSeriesForReading(series);
  } catch (const Failure& failure) {
    ReportJoinFailure(window, failure.During(doing));
    return kExitFailed;
  }
  if (!held) {
    ShowRefusal(window, lock_text::SeriesBeingWritten(series.Base()), Icon::Critical);
    return kExitFailed;
  }
  lock = std::move(*held);
  const auto load = OpenSeries(window, state, seriesFolder, path, doing);
  if (!load) return kExitFailed;
  if (load->leftoverCount > 0) {
    Complain(err, "注意：" + Quoted(load->firstLeftover) + " 等 " +
                      std::to_string(load->leftoverCount) + " 个文件不属于这次分割（" +
                      FileNameOf(state.joinList.seriesCrcPath) +
                      " 记录的大小已由前面的分割文件凑足），不合并也不删除。");
  }
  return std::nullopt;
}

// Lists what `args` names for a join in `state`: the files given, or the
// series of the first piece given, which `lock` then holds. Where the join
// goes when the command line does not say; none when nothing can be joined,
// the user told why.
std::optional<JoinProposal> LoadJoinSources(TerminalWindow& window, AppState& state,
                                            const ParsedArgs& args, platform::SeriesLock& lock,
                                            std::FILE* err) {
  if (args.flags.count("--files")) {
    if (RefuseRepeatedFiles(args.positional, err)) return std::nullopt;
    state.mode = Mode::FreeJoin;
    for (const auto& file : args.positional) AddFreeEntry(window, state, file);
    return JoinProposal{};
  }
  if (LoadSeriesFrom(window, state, args.positional.front(), "合并", err, lock)) return std::nullopt;
  if (window.OptionSet(Option::Verify) && state.joinList.seriesCrcPath.empty()) {
    Complain(err, "注意：没有找到校验文件 " +
                      Quoted(state.joinList.LoadedSeries().CompanionPath(Companion::Checksum)) +
                      "，无法校验合并结果。");
  }
  // What the destination dialog would propose: the series' name beside it.
  return JoinProposal{state.joinList.seriesFolder, ProposeJoinDestination(state.joinList).name};
}

// Joins into `where` as the destination dialog would: asks before
// replacing a file, and makes the folder's last level only for a join that
// goes ahead, removing it again after one that fails or is stopped.
std::optional<JoinResult> JoinIntoFolder(TerminalWindow& window, AppState& state,
                                         const JoinProposal& where, bool deleteSources,
                                         std::FILE* err) {
  const std::string destFolder = WithTrailingSeparator(where.folder);
  const auto target =
      ConfirmJoinDestination(window, state, destFolder, where.name, DestinationText::Exact);
  if (!target) return std::nullopt;
  if (deleteSources && target->keepSources) {
    Complain(err, "注意：目标文件已存在并被覆盖，源文件将不会被删除。");
  }
  const FolderMade made = MakeDestinationFolder(destFolder, err);
  if (made == FolderMade::Impossible) return std::nullopt;
  const auto removeMadeFolder = [&] {
    if (made == FolderMade::Made) platform::RemoveEmptyFolder(destFolder);
  };
  std::optional<JoinResult> result;
  try {
    result = StartJoin(window, state, *target);
  } catch (const OperationStopped&) {
    removeMadeFolder();
    throw;
  }
  if (!result) removeMadeFolder();
  return result;
}

int RunJoin(const ParsedArgs& args, std::FILE* out, std::FILE* err) {
  const bool free = args.flags.count("--files") > 0;
  if (free ? args.positional.empty() : args.positional.size() != 1) {
    throw std::invalid_argument(free ? "join --files 需要至少一个文件"
                                     : "join 需要且只需要一个首个分割文件（如 name.001）");
  }
  const bool toStream = ValueOr(args, "--to", {}) == "-";
  if (toStream) {
    if (args.values.count("--name")) throw std::invalid_argument("--name 不能与 --to - 一起用");
    if (args.flags.count("--delete-sources")) {
      throw std::invalid_argument("--delete-sources 不能与 --to - 一起用");
    }
  } else if (free && (!args.values.count("--to") || !args.values.count("--name"))) {
    throw std::invalid_argument("join --files 需要 --to 和 --name（或 --to -）");
  }
  if (toStream && platform::IsTerminal(out)) {
    Complain(err, "标准输出是终端：合并出的数据不写到终端上。请把它重定向到文件或管道。");
    return kExitFailed;
  }

  // Where the joined bytes go, only they may go.
  std::FILE* report = toStream ? err : out;
  TerminalWindow window(args.flags.count("--yes") > 0, report, err);
  window.SetQuiet(Quiet(args));
  const bool deleteSources = args.flags.count("--delete-sources") > 0;
  window.SetOptionValue(Option::DeleteAfterJoin, deleteSources ? kChecked : kUnchecked);
  window.SetOptionValue(Option::Verify, VerifyOption(args));
  AppState state;
  platform::SeriesLock lock;
  const auto proposed = LoadJoinSources(window, state, args, lock, err);
  if (!proposed || !JoinCanStart(state)) return kExitFailed;

  std::optional<JoinResult> result;
  if (toStream) {
    JoinTarget target;
    target.toStandardOutput = true;
    result = StartJoin(window, state, target);
  } else {
    const JoinProposal where{ValueOr(args, "--to", proposed->folder),
                             ValueOr(args, "--name", proposed->name)};
    result = JoinIntoFolder(window, state, where, deleteSources, err);
  }
  if (!result) return kExitFailed;
  window.PrintJoinStatus();
  if (result->verifiedCrc && !Quiet(args)) {
    Printf(report, "CRC32 校验通过：%s\n", Crc32Text(*result->verifiedCrc).c_str());
  }
  return kExitOk;
}

int RunVerify(const ParsedArgs& args, std::FILE* out, std::FILE* err) {
  if (args.positional.size() != 1) {
    throw std::invalid_argument("verify 需要且只需要一个首个分割文件（如 name.001）");
  }
  TerminalWindow window(false, out, err);
  window.SetQuiet(Quiet(args));
  window.SetOptionValue(Option::Verify, kChecked);
  AppState state;
  platform::SeriesLock lock;
  if (const auto failed =
          LoadSeriesFrom(window, state, args.positional.front(), "校验", err, lock)) {
    return *failed;
  }
  const SeriesVerdict verdict = VerifySeries(window, state);
  if (!verdict.good) return kExitFailed;
  window.ShowJoinStatus("校验通过：" + std::to_string(verdict.pieces) + " 个分割文件，共 " +
                        std::to_string(verdict.bytes) + " 字节" +
                        (verdict.crc ? "，CRC32 " + Crc32Text(*verdict.crc) : std::string()));
  window.PrintJoinStatus();
  return kExitOk;
}

void CheckFlags(const ParsedArgs& args, const std::set<std::string>& known) {
  for (const auto& flag : args.flags) {
    if (!known.count(flag)) throw std::invalid_argument("未知的选项：" + flag);
  }
}

// An option that this form of the command does not use would be ignored
// in silence: `split x --span --to DIR` would not go to DIR.
void CheckValues(const ParsedArgs& args, const std::set<std::string>& used,
                 const std::string& form) {
  for (const auto& [option, value] : args.values) {
    if (!used.count(option)) throw std::invalid_argument(option + " 不能用于 " + form);
  }
}

}  // namespace

std::string Usage() {
  return "用法:\n"
         "  trelvo-cli split SOURCE -s SIZE [-t FOLDER] [--batch] [--delete-source] [--no-verify] [-y] [-q]\n"
         "    SIZE: 字节数，可带单位：K、M、G、T 或 KiB、MiB、GiB、TiB（1024 的幂），\n"
         "      KB、MB、GB、TB（1000 的幂）；可有小数，不足一字节的部分舍去；\n"
         "      fat32 即 4294967295（FAT32 上最大的文件）。例如 1457664、64K、1.5M、700MB、fat32\n"
         "  trelvo-cli split SOURCE --parts N [-t FOLDER] [--batch] [--delete-source] [--no-verify] [-y] [-q]\n"
         "    分成 N 块，与 GNU split -n N 相同：每块 文件大小/N 字节，余下的字节归最后一块；\n"
         "      N 大于文件字节数时，多出的块为空\n"
         "  trelvo-cli split SOURCE --span [--volume FOLDER] [--batch] [--delete-source] [--no-verify] [-y] [-q]\n"
         "    分割到可移动磁盘（U 盘、存储卡、软盘）上，每张盘一块，大小为盘的剩余空间；\n"
         "    换盘时按回车继续，输入 q 取消\n"
         "  trelvo-cli split - -s SIZE -n NAME [-t FOLDER] [--batch] [--no-verify] [-y] [-q]\n"
         "    分割从标准输入读到的数据（如管道），分割文件名为 NAME.001、NAME.002……\n"
         "  trelvo-cli join FIRST_PIECE [-t FOLDER] [-n NAME] [--delete-sources] [--no-verify] [-y] [-q]\n"
         "    合并 name.001、name.002……（默认保存到同一文件夹，文件名为 name）\n"
         "  trelvo-cli join --files FILE... -t FOLDER -n NAME [--delete-sources] [-y] [-q]\n"
         "    按给出的顺序合并任意文件\n"
         "  trelvo-cli join FIRST_PIECE -t - [--no-verify] [-q]\n"
         "  trelvo-cli join --files FILE... -t - [-q]\n"
         "    把合并出的数据写到标准输出（如管道）；校验照常进行，不符时退出状态为 1，\n"
         "    但数据已经写出，不能使用\n"
         "  trelvo-cli verify FIRST_PIECE [-q]\n"
         "    按 name.crc 检查大小和 CRC32、按 name.sfv 逐个检查分割文件，什么也不写；\n"
         "    说出每个损坏、缺失或 name.sfv 没有列出的分割文件。每个分割文件都由\n"
         "    name.crc（整组）或 name.sfv 中它的一行校验且相符时，退出状态才为 0\n"
         "选项:\n"
         "  -s, --size SIZE          分割大小\n"
         "      --parts N            分成 N 块\n"
         "      --span               分割到可移动磁盘上\n"
         "      --volume FOLDER      可移动磁盘所在的文件夹（默认自动寻找）\n"
         "  -t, --to FOLDER          保存到的文件夹；join 时 - 表示标准输出\n"
         "  -n, --name NAME          合并出的文件名；split - 时为分割文件的名字\n"
         "      --files              join 合并任意文件\n"
         "      --batch              同时生成合并用的批处理文件 NAME.bat\n"
         "      --delete-source      分割完成后删除源文件\n"
         "      --delete-sources     合并完成后删除分割文件\n"
         "      --verify（默认）, --no-verify\n"
         "                           分割时写出校验文件 NAME.crc（整个文件的 CRC32）和\n"
         "                           NAME.sfv（每个分割文件的 CRC32，SFV 格式）；合并 name.001 时\n"
         "                           按 name.crc 校验大小和 CRC32，不符则不写出、不删除\n"
         "  -y, --yes                目标文件已存在时覆盖它（分割时：替换同名的分割文件和附带文件）\n"
         "  -q, --quiet              不显示进度和成功信息\n"
         "  -h, --help               显示本说明\n"
         "      --version            显示版本\n"
         "  选项可写成 --size=1M 或 -s1M，也可放在文件名之后；-- 之后的都是文件名。\n"
         "  在终端上，进度显示在标准错误上：已完成的字节数、百分比、速度和剩余时间。\n"
         "退出状态: 0 成功；1 失败、被拒绝或校验不符（也包括分割完成、但源文件在分割中被改动而没有删除）；\n"
         "  2 用法错误；3 分割完成，但文件名不能用于 cmd，没有生成批处理文件；\n"
         "  130 被 Ctrl-C 中断、143 被 SIGTERM 中断（工作在下一步停下，不完整的文件已删除）\n";
}

namespace {

constexpr const char* kVersionLine = "trelvo-cli " TRELVO_VERSION "\n";

// Writes `text` to `out`; a text that cannot be written (a full disk, a
// closed pipe) is a failure, not a success that printed nothing.
int Print(const std::string& text, std::FILE* out, std::FILE* err) {
  if (platform::WriteText(out, text) && !std::ferror(out)) return kExitOk;
  Complain(err, "无法写出到标准输出。");
  return kExitFailed;
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv, std::FILE* out, std::FILE* err,
               std::FILE* in, const platform::VolumeCheck& holdsAVolume) {
  try {
    ParsedArgs args = ParseArgs(argv);
    // Paths given with '/' work on Windows, as they do for its own programs.
    for (auto& path : args.positional) path = platform::NativePath(path);
    for (const char* option : {"--to", "--volume"}) {
      if (const auto it = args.values.find(option); it != args.values.end()) {
        it->second = platform::NativePath(it->second);
      }
    }
    if (args.verb == "help" || args.flags.count("--help")) return Print(Usage(), out, err);
    if (args.flags.count("--version")) return Print(kVersionLine, out, err);
    if (args.verb == "split") {
      CheckFlags(args, {"--batch", "--delete-source", "--yes", "--span", "--verify", "--no-verify",
                        "--quiet"});
      const bool stream = !args.positional.empty() && args.positional.front() == "-";
      if (args.flags.count("--span")) {
        CheckValues(args, {"--volume"}, "split --span");
      } else if (stream) {
        CheckValues(args, {"--size", "--parts", "--to", "--name"}, "split -");
      } else {
        CheckValues(args, {"--size", "--parts", "--to"}, "split");
      }
      return RunSplit(args, out, err, in, holdsAVolume);
    }
    if (args.verb == "join") {
      CheckFlags(args, {"--files", "--delete-sources", "--yes", "--verify", "--no-verify", "--quiet"});
      CheckValues(args, {"--to", "--name"}, "join");
      return RunJoin(args, out, err);
    }
    if (args.verb == "verify") {
      CheckFlags(args, {"--quiet"});
      CheckValues(args, {}, "verify");
      return RunVerify(args, out, err);
    }
    if (args.verb.empty()) {
      platform::WriteText(err, Usage());
      return kExitUsage;
    }
    throw std::invalid_argument("未知的命令：" + args.verb);
  } catch (const std::invalid_argument& problem) {
    // The problem alone: the whole usage would bury it.
    Complain(err, std::string(problem.what()) + "\n请用 trelvo-cli --help 查看用法。");
    return kExitUsage;
  } catch (const OperationStopped&) {
    Complain(err, "已中断，操作没有完成；没有留下不完整的文件。");
    const int status = platform::StopRequestStatus();
    return status != 0 ? status : kExitFailed;
  }
}

}  // namespace trelvo::cli
