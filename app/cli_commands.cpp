#include "app/cli_commands.h"

#include <stdexcept>

#include "app/cli_args.h"
#include "core/app_state.h"
#include "core/piece_names.h"
#include "core/split_fixed.h"
#include "platform/files.h"

namespace trelvo::cli {
namespace {

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty()) return std::string(".") + platform::kSeparator;
  return folder.back() == platform::kSeparator ? folder : folder + platform::kSeparator;
}

int RunSplit(const ParsedArgs& args, std::FILE* out, std::FILE* err) {
  if (args.positional.size() != 1) throw std::invalid_argument("split 需要且只需要一个源文件");
  const auto sizeText = args.values.find("--size");
  if (sizeText == args.values.end()) throw std::invalid_argument("split 需要 --size");
  const auto size = ParseSize(sizeText->second);
  if (!size) throw std::invalid_argument("无效的分割大小：" + sizeText->second);

  const std::string& source = args.positional.front();
  const auto to = args.values.find("--to");
  const std::string folder =
      WithTrailingSeparator(to != args.values.end() ? to->second : FolderOf(TrimBlanks(source)));

  TerminalWindow window(args.flags.count("--yes") > 0, out, err);
  // The size is already on the command line; asking to confirm the count
  // would only stand in a script's way.
  window.SetOptionValue(Option::ShowCount, kUnchecked);
  window.SetOptionValue(Option::MakeBatch, args.flags.count("--batch") ? kChecked : kUnchecked);
  window.SetOptionValue(Option::DeleteAfterSplit,
                        args.flags.count("--delete-source") ? kChecked : kUnchecked);
  AppState state;
  const SplitOutcome outcome = SplitFixed(window, state, source, folder, *size);
  if (outcome != SplitOutcome::Done) return kExitFailed;
  window.PrintStatus();
  return kExitOk;
}

void CheckFlags(const ParsedArgs& args, const std::set<std::string>& known) {
  for (const auto& flag : args.flags) {
    if (!known.count(flag)) throw std::invalid_argument("未知的选项：" + flag);
  }
}

}  // namespace

std::string Usage() {
  return "用法:\n"
         "  trelvo-cli split SOURCE --size SIZE [--to FOLDER] [--batch] [--delete-source] [--yes]\n"
         "    SIZE: 字节数，可带 K、M、G 后缀（1024 的幂），例如 1457664、64K、700M\n";
}

int RunCommand(const std::vector<std::string>& argv, std::FILE* out, std::FILE* err) {
  try {
    const ParsedArgs args = ParseArgs(argv, {"--size", "--to"});
    if (args.verb == "split") {
      CheckFlags(args, {"--batch", "--delete-source", "--yes"});
      return RunSplit(args, out, err);
    }
    if (args.verb.empty() || args.verb == "help" || args.flags.count("--help")) {
      std::fputs(Usage().c_str(), out);
      return args.verb.empty() ? kExitUsage : kExitOk;
    }
    throw std::invalid_argument("未知的命令：" + args.verb);
  } catch (const std::invalid_argument& problem) {
    std::fprintf(err, "%s\n%s", problem.what(), Usage().c_str());
    return kExitUsage;
  }
}

}  // namespace trelvo::cli
