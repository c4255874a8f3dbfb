#pragma once
// The program's state that outlives one handler. One object, owned by the
// application and handed to whatever reads or writes it.

namespace trelvo {

enum class Mode { None, Split, SeriesJoin, FreeJoin };

struct AppState {
  Mode mode = Mode::None;
  bool splitDone = false;
  bool joinDone = false;
  bool seriesLoaded = false;
};

}  // namespace trelvo
