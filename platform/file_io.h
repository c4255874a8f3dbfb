#pragma once
// The system's reads, writes and copy calls, each loop written once per
// system (files_posix.cpp, files_win.cpp), for the file services of
// platform/ alone; range_copy.cpp builds every copy of a byte range on them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace trelvo::platform::io {

// Reads at `at`, or with kAtPosition at the file's position, moving it;
// interruptions are retried.

// One read: what a pipe holds now, or a file's next bytes; 0 at the end.
std::size_t ReadOnce(FileHandle file, void* data, std::size_t size, std::int64_t at,
                     const std::string& path);

// Reads until `size` bytes are in or the file ends; returns the bytes read
// (files_common.cpp: the same loop on every system).
std::size_t ReadFully(FileHandle file, void* data, std::size_t size, std::int64_t at,
                      const std::string& path);

// What a full disk does to a write.
enum class WhenFull {
  Fail,  // fails it (NoSpace)
  Stop,  // ends it: what fitted stays written
};

// Writes `size` bytes at `at` (or the position), retrying interruptions and
// short counts; returns the bytes written, fewer only with WhenFull::Stop.
std::size_t WriteFully(FileHandle file, const void* data, std::size_t size, std::int64_t at,
                       const std::string& path, WhenFull full = WhenFull::Fail);

// The output's position, or -1 where it has none (a pipe).
std::int64_t PositionOf(const OutputFile& out);
void MoveTo(OutputFile& out, std::int64_t position);

// True when the file system made `length` bytes of `out` at `at` share the
// blocks of `in` at `offset` (FICLONERANGE; block cloning on ReFS). Where it
// cannot, it says so at once and the range is copied as usual, whatever the
// attempt left there.
bool ShareBlocks(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
                 std::int64_t at);

// What CopyInKernel returns where the system has no copy between these files.
inline constexpr std::int64_t kRefused = -1;

// One copy by the system itself (copy_file_range) of up to `size` bytes of
// `in` at `offset` to `out`'s position: the bytes copied, 0 on a full disk
// with WhenFull::Stop, or kRefused, leaving the range to the caller. A source
// that ends early fails with EndedEarly.
std::int64_t CopyInKernel(InputFile& in, std::int64_t offset, OutputFile& out, std::size_t size,
                          WhenFull full);

#ifdef _WIN32
// Copies run one at a time here (CopyWorkers): larger writes gain nothing.
inline constexpr bool kLargeWritesPay = false;
#else
inline constexpr bool kLargeWritesPay = true;
#endif

#ifndef _WIN32
// Gives the file open as `fd` the permission bits `mode`; a file system that
// keeps none (FAT through FUSE, say) counts as done. 0, or the errno of a
// refusal that matters.
int ChangeMode(int fd, unsigned mode);
#endif

}  // namespace trelvo::platform::io
