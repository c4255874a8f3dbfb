/*
 * Builds the join's destination in three steps. ProposeJoinDestination suggests a folder and name
 * beside the sources, varying the name until it names none of them. ConfirmJoinDestination checks
 * what the user gave, asks before replacing a file, and reports any Failure thrown while checking
 * as a join failure. StartJoin then runs the series or free join for the current mode and passes
 * on only a result whose outcome is Done.
 */
#include "core/join_destination.h"

#include "core/join_panel.h"
#include "core/joiner.h"
#include "core/piece_names.h"
#include "platform/files.h"

namespace trelvo {

std::string join_text::OverwriteQuestion(const std::string& path) {
  return "文件 " + path + "已经存在，要覆盖它吗？";
}

std::string join_text::NotAFile(const std::string& path) {
  return path + " 不是普通文件（而是文件夹、设备、管道或套接字等），不能用作合并的目标。\r\n请另选文件名或路径。";
}

std::string join_text::NotAPlainName(const std::string& name) {
  return "文件名“" + name + "”不正确：文件名中不能有路径分隔符，也不能是“.”或“..”。\r\n请输入要保存的文件名。";
}

namespace {

// A path counts as a source when it is spelled like one, or, when something exists at it, when
// platform::SameFile pairs it with one.
bool IsSource(const JoinList& list, const std::string& path) {
  // A name that is not there can only be a source by its spelling.
  const bool exists = !platform::LookUpFile(path).empty();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const std::string source = list.Path(i);
    if (source == path || (exists && platform::SameFile(source, path))) return true;
  }
  return false;
}

// "name.001" (or any number of three or more digits) without its number.
std::string WithoutPieceNumber(const std::string& name) {
  const std::size_t point = name.rfind('.');
  // Needs a point that is not the first character, followed by at least three characters that are
  // all digits: "a.001" gives "a", while "a.01" and ".001" give empty, meaning no unnumbered form.
  if (point == std::string::npos || point == 0 || name.size() - point - 1 < 3) return {};
  for (std::size_t i = point + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return name.substr(0, point);
}

std::string Marked(const std::string& name, int n) {
  // The first variant is "(合并)" and later ones carry their number, so n = 2 gives "(合并2)". The
  // mark goes before the last extension ("a.tar.gz" gives "a.tar(合并).gz"), or at the end when
  // there is none or the only point leads the name (".cfg" gives ".cfg(合并)").
  const std::string mark = n == 1 ? "(合并)" : "(合并" + std::to_string(n) + ")";
  const std::size_t point = name.rfind('.');
  if (point == std::string::npos || point == 0) return name + mark;
  return name.substr(0, point) + mark + name.substr(point);
}

// `name`, or the first of its variants that names none of the sources.
std::string NameBesideSources(const JoinList& list, const std::string& folder,
                              const std::string& name) {
  if (!IsSource(list, folder + name)) return name;
  const std::string unnumbered = WithoutPieceNumber(name);
  if (!unnumbered.empty() && !IsSource(list, folder + unnumbered)) return unnumbered;
  // Counts n up from 1 until a marked name is free; each n gives a different name.
  for (int n = 1;; ++n) {
    const std::string marked = Marked(name, n);
    if (!IsSource(list, folder + marked)) return marked;
  }
}

}  // namespace

bool IsPlainName(const std::string& name) {
  if (name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find(platform::kSeparator) == std::string::npos;
}

JoinProposal ProposeJoinDestination(const JoinList& list) {
  JoinProposal proposal;
  if (list.Empty()) return proposal;
  if (list.IsWholeSeries()) {
    proposal.folder = list.seriesFolder;
    proposal.name = list.LoadedSeries().Base();
  } else {
    const std::string first = list.Path(0);
    proposal.folder = FolderOf(first);
    proposal.name = FileNameOf(first);
  }
  // For a free list whose first file is x.001, the proposal becomes x when x is not itself in the
  // list, and x(合并).001 when it is.
  proposal.name = NameBesideSources(list, proposal.folder, proposal.name);
  return proposal;
}

namespace {

std::optional<JoinTarget> CheckJoinDestination(WindowOps& window, const AppState& state,
                                               const std::string& folderText,
                                               const std::string& nameText, DestinationText text) {
  // Exact text keeps its blanks, so a name that ends in a blank stays as given.
  const bool typed = text == DestinationText::Typed;
  JoinTarget target;
  target.folder = typed ? TrimBlanks(folderText) : folderText;
  target.name = typed ? TrimBlanks(nameText) : nameText;
  // A folder that is nothing but the separator is refused like an unchosen one.
  if (target.folder == std::string(1, platform::kSeparator)) {
    ShowRefusal(window, join_text::kChooseFolder, Icon::Exclamation);
    return std::nullopt;
  }
  if (target.name.empty()) {
    ShowRefusal(window, join_text::kEnterName, Icon::Exclamation);
    return std::nullopt;
  }
  if (!IsPlainName(target.name)) {
    ShowRefusal(window, join_text::NotAPlainName(target.name), Icon::Exclamation);
    return std::nullopt;
  }
  const std::string path = target.Path();
  switch (platform::WhatIsAt(path)) {
    case platform::PathHolds::Nothing:
      break;
    case platform::PathHolds::SomethingElse:
      ShowRefusal(window, join_text::NotAFile(path), Icon::Exclamation);
      return std::nullopt;
    case platform::PathHolds::RegularFile:
      // Nothing of the file changes here: the join replaces it whole once it
      // is done, and a failed one leaves it as it was.
      if (window.MessageBox(join_text::OverwriteQuestion(path), Buttons::YesNo,
                            Icon::Exclamation) != Answer::Yes) {
        return std::nullopt;
      }
      // keepSources is set only here, for a free join that replaces a file; every other target
      // keeps JoinTarget's default.
      target.keepSources = state.mode == Mode::FreeJoin;
      break;
  }
  return target;
}

}  // namespace

std::optional<JoinTarget> ConfirmJoinDestination(WindowOps& window, const AppState& state,
                                                 const std::string& folderText,
                                                 const std::string& nameText, DestinationText text) {
  // Any Failure thrown by the checks yields none after it is reported, so callers need no handler
  // of their own.
  try {
    return CheckJoinDestination(window, state, folderText, nameText, text);
  } catch (const Failure& failure) {
    // A name the system cannot take: the join would fail on it the same way.
    ReportJoinFailure(window, failure);
    return std::nullopt;
  }
}

std::optional<JoinResult> StartJoin(WindowOps& window, AppState& state, const JoinTarget& target) {
  JoinResult result;
  // In a mode that is neither join, no join runs and the default JoinResult's outcome alone
  // decides what is returned.
  if (state.mode == Mode::SeriesJoin) result = JoinSeries(window, state, target);
  if (state.mode == Mode::FreeJoin) result = JoinFree(window, state, target);
  if (result.outcome != JoinOutcome::Done) return std::nullopt;
  return result;
}

}  // namespace trelvo
