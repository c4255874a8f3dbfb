#include "platform/cores.h"

namespace trelvo::platform {

// Without a kernel copy every byte passes through a buffer of ours: the
// copies stay one at a time.
int CopyWorkers() { return 1; }

bool ReadingSeeks(const InputFile&) { return false; }

}  // namespace trelvo::platform
