#pragma once
// What decides whether copies run side by side on this system.

#include "platform/files.h"

namespace trelvo::platform {

// How many copies may usefully run at once: one per core this process may
// use (at least two) where the kernel copies cached bytes itself, bound only
// by a core each; one where every copy passes through a buffer in this
// process anyway (Windows).
int CopyWorkers();

// True when reading `file` would move a disk's head: it lies on a disk that
// calls itself rotating, and reading samples of it waits as a head's move
// does (it is neither in the page cache nor on flash behind the claim), so
// copies side by side would only make the head seek between them. False
// when the system cannot tell.
bool ReadingSeeks(const InputFile& file);

}  // namespace trelvo::platform
