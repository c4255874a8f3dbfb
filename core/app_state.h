#pragma once
// The program's state that outlives one handler. One object, owned by the
// application and handed to whatever reads or writes it.

#include <string>

#include "core/join_list.h"

namespace trelvo {

enum class Mode { None, Split, SeriesJoin, FreeJoin };

struct AppState {
  Mode mode = Mode::None;
  // The file to split and the folder its pieces go to (ends in a
  // separator); empty until chosen.
  std::string splitSource;
  std::string splitFolder;
  bool splitDone = false;
  bool joinDone = false;
  JoinList joinList;
};

}  // namespace trelvo
