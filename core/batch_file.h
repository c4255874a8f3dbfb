#pragma once
// The batch file that joins the pieces again with `cmd`'s `copy /b`. It is
// read by `cmd` on a Simplified Chinese Windows: written in code page 936,
// with lines that `cmd` reads whole, and only for names that `cmd` can hold.

#include <cstdint>
#include <functional>
#include <string>

#include "core/series.h"
#include "core/window_ops.h"

namespace trelvo {

// Who to write to, shown in the batch file's second line (the package's
// maintainer).
inline constexpr const char* kContactName = "Trelvo Developers";
inline constexpr const char* kContactEmail = "trelvo@example.com";

// `cmd` cuts lines after 8,191 characters; a join that would need a longer
// `copy /b` line is written as several lines of at most this many bytes.
inline constexpr std::size_t kBatchLineLimit = 8000;

// Why no batch file can be written for the pieces of `base` (a name that
// would break out of its quotes, name another file, or not be representable
// in code page 936); empty when one can.
std::string BatchRefusal(const std::string& base);

// A name as `cmd` must see it: quoted when it holds a blank, a tab or one of
// cmd's special characters, with `%` doubled.
std::string BatchQuoted(const std::string& name);

// "copy /b base.001 + base.002 base" for n pieces, on one line.
std::string BatchCommandLine(const std::string& base, std::int64_t n);

// The batch file's `copy /b` lines: BatchCommandLine when it fits the limit;
// otherwise a first line that copies the first pieces into the target and
// further lines that each append the next pieces to it.
void ForEachBatchCopyLine(const std::string& base, std::int64_t n,
                          const std::function<void(const std::string&)>& line);

// Writes the series' batch file in code page 936 with CR LF line ends; with
// `durable` it is on the disk on return. Fails (75) for a name that
// BatchRefusal refuses.
void WriteJoinBatch(const Series& series, std::int64_t n, bool durable = false);

// The size in bytes of the batch file that WriteJoinBatch writes.
std::int64_t JoinBatchSize(const std::string& base, std::int64_t n);

// For the splitters: writes the batch file, or tells the user why it was
// left out and returns false.
bool WriteJoinBatchOrExplain(WindowOps& window, const Series& series, std::int64_t n,
                             bool durable = false);

}  // namespace trelvo
