#include "core/join_destination.h"

#include "core/joiner.h"
#include "core/piece_names.h"
#include "platform/files.h"

namespace trelvo {

std::string join_text::OverwriteQuestion(const std::string& path) {
  return "文件 " + path + "已经存在，要覆盖它吗？";
}

DestinationCheck ConfirmJoinDestination(WindowOps& window, AppState& state,
                                        const std::string& folderText,
                                        const std::string& nameText, DestinationText text) {
  const bool typed = text == DestinationText::Typed;
  state.destFolder = typed ? TrimBlanks(folderText) : folderText;
  state.destName = typed ? TrimBlanks(nameText) : nameText;
  if (state.destFolder == std::string(1, platform::kSeparator)) {
    window.MessageBox(join_text::kChooseFolder, Buttons::Ok, Icon::Exclamation);
    return DestinationCheck::Stay;
  }
  if (state.destName.empty()) {
    window.MessageBox(join_text::kEnterName, Buttons::Ok, Icon::Exclamation);
    return DestinationCheck::Stay;
  }
  const std::string path = state.destFolder + state.destName;
  if (!platform::LookUpFile(path).empty()) {
    if (window.MessageBox(join_text::OverwriteQuestion(path), Buttons::YesNo,
                          Icon::Exclamation) != Answer::Yes) {
      return DestinationCheck::Stay;
    }
    if (state.mode == Mode::FreeJoin) window.SetOptionValue(Option::DeleteAfterJoin, kUnchecked);
    platform::SetNormalAttributes(path);
  }
  return DestinationCheck::Proceed;
}

std::optional<JoinResult> StartJoin(WindowOps& window, AppState& state) {
  try {
    if (state.mode == Mode::SeriesJoin) return JoinSeries(window, state);
    if (state.mode == Mode::FreeJoin) return JoinFree(window, state);
    return JoinResult{};
  } catch (const Failure& failure) {
    ReportJoinFailure(window, failure);
  } catch (const JoinRefused& refusal) {
    window.MessageBox(refusal.what(), Buttons::Ok, Icon::Critical);
  }
  return std::nullopt;
}

}  // namespace trelvo
