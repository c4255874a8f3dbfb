#pragma once
// The program's state that outlives one handler. One object, owned by the
// application and handed to whatever reads or writes it.

#include <string>

#include "core/join_paths.h"

namespace trelvo {

enum class Mode { None, Split, SeriesJoin, FreeJoin };

// The files behind the join list box, entry for entry: whatever the list
// shows, paths[i] is the file of entry i.
struct JoinListState {
  JoinPaths paths;
  std::string seriesFolder;     // ends in a separator
  std::string seriesBatchPath;  // empty when the series has no batch file
  std::string seriesCrcPath;    // empty when the series has no checksum companion
};

struct AppState {
  Mode mode = Mode::None;
  // The file to split and the folder its pieces go to (ends in a
  // separator); empty until chosen.
  std::string splitSource;
  std::string splitFolder;
  bool splitDone = false;
  bool joinDone = false;
  bool seriesLoaded = false;
  JoinListState joinList;
  std::string destFolder;  // of the next join, ends in a separator
  std::string destName;
};

}  // namespace trelvo
