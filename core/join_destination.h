#pragma once
// Confirming where a join writes, and starting the join of the current mode.

#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/joiner.h"
#include "core/window_ops.h"

namespace trelvo {

namespace join_text {
inline constexpr const char* kChooseFolder = "请选择正确的路径。";
inline constexpr const char* kEnterName = "请输入要保存的文件名。";
std::string OverwriteQuestion(const std::string& path);
std::string NotAFile(const std::string& path);
std::string NotAPlainName(const std::string& name);
}  // namespace join_text

struct JoinProposal {
  std::string folder;  // ends in a separator
  std::string name;
};

// Where the destination dialog proposes to write the join of the list: the
// loaded series beside its pieces under its own name (name.001 gives name);
// any other list beside its first file under that file's name. A proposal
// never names one of the list's own files: a piece's number is dropped, or
// "(合并)" goes before the extension. An empty list gets no proposal (an empty
// folder).
JoinProposal ProposeJoinDestination(const JoinList& list);

// Typed: texts from the dialog's boxes, whose blanks at the ends are dropped.
// Exact: a folder and name given exactly (blanks belong to the name).
enum class DestinationText { Typed, Exact };

// A name that stays in its folder: no separator of this system's (Windows
// takes '/' for one too), and neither this folder nor the one above.
bool IsPlainName(const std::string& name);

// The join's target from a folder (ending in a separator) and a name, or
// none when the user must change them (an empty folder or name, a name
// with a separator or naming . or .., a destination that is no regular
// file, also through a link, or a name the system cannot take) or declined
// to replace an existing file; the user has been told why. A free join that
// replaces one keeps its sources. Nothing on the disk changes here.
std::optional<JoinTarget> ConfirmJoinDestination(WindowOps& window, const AppState& state,
                                                 const std::string& folderText,
                                                 const std::string& nameText,
                                                 DestinationText text = DestinationText::Typed);

// Runs the join of the current mode, which shows how it ended; a result
// when the join (or, for no join mode, nothing) ended well in every part,
// none when it failed, was declined or kept a source it was to delete.
std::optional<JoinResult> StartJoin(WindowOps& window, AppState& state, const JoinTarget& target);

}  // namespace trelvo
