#pragma once
// File services. Every failure is thrown as a trelvo::Failure carrying the
// path it concerns. Sizes and offsets are 64-bit throughout.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace trelvo::platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
using FileHandle = void*;  // a Win32 HANDLE
#else
inline constexpr char kSeparator = '/';
using FileHandle = int;  // a descriptor
#endif

// A path as a user typed or gave it, with this system's separators: on
// Windows '/' is accepted for '\', as the system itself does.
inline std::string NativePath(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', kSeparator);
#endif
  return path;
}

// The name of the first regular file that matches `pathOrPattern` (a path
// whose last component may hold `*` and `?`), hidden files included; empty
// when none does. "First" is the smallest name in byte order, so that the
// answer does not depend on the order the file system happens to keep.
std::string FindFirstFile(const std::string& pathOrPattern);

// The name of the regular file at `path` (taken literally: no pattern),
// empty when there is none.
std::string LookUpFile(const std::string& path);

// Length of a regular file; 53 when there is no such file.
std::int64_t FileLength(const std::string& path);

// True when both paths exist and name the same file (links included).
bool SameFile(const std::string& a, const std::string& b);

// Calls `visit` with the name of every entry of `folder` (empty: the
// current folder), one at a time, so that a huge folder costs no memory.
void ForEachEntryName(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit);

// What tells whether a file changed: which file it is, its length, and the
// times of its last write and of its last change of any kind (a write that
// resets the modification time still moves the latter).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t length = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
  bool SameFileAs(const FileStamp& other) const {
    return device == other.device && inode == other.inode;
  }
};
// 53 when there is no such file.
FileStamp StampOf(const std::string& path);

// The stamp of a regular file that is about to be read: 53 when there is no
// such file, 75 when the name is a device, pipe, socket or folder, which
// could block a reader or never end.
FileStamp StampOfRegularFile(const std::string& path);

// Up to `count` bytes from the start of the file (fewer when it is shorter).
std::vector<std::uint8_t> ReadFirstBytes(const std::string& path, std::size_t count);

// Writes `bytes` at offset 0, creating the file when missing; bytes behind
// them in a longer file are kept.
void WriteAtStart(const std::string& path, const std::vector<std::uint8_t>& bytes);

class OutputFile;

// Writes a new file in `path`'s place: `write` fills it while no name shows
// it, and only once it is complete does it replace `path` (which therefore
// never shows a part of it). A symbolic link of that name is replaced, not
// followed; a replaced regular file's permission bits carry over. With
// `durable` the data is on the disk when this returns.
void WriteReplacing(const std::string& path, const std::function<void(OutputFile&)>& write,
                    bool durable = false);

// Replaces the file with `lines`, each ended by CR LF, as WriteReplacing does.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    bool durable = false);

// What a name in a folder is, links not followed.
enum class EntryKind { Missing, File, Link, Other };  // Other: a folder, device, FIFO, socket
EntryKind KindOf(const std::string& path);

// The user's folder for temporary files, ending in a separator.
std::string TemporaryFolder();

void DeleteFile(const std::string& path);

// Deletes the file of that very name also when it is read-only: a symbolic
// link goes itself, and what it points to keeps its content and mode. Where
// the system needs read-only cleared for that (Windows), it is cleared on
// that name only, just before, and put back when the deletion fails.
void DeleteEvenIfReadOnly(const std::string& path);

// Deletes the file if it is there; never fails. For cleaning up after a
// failure that is being reported already.
void DeleteQuietly(const std::string& path);

// What a path names, symbolic links followed (a link to nothing names
// nothing yet). Only a regular file may be replaced by an output: a folder,
// device, pipe or socket is something else.
enum class PathHolds { Nothing, RegularFile, SomethingElse };
PathHolds WhatIsAt(const std::string& path);

// Gives the file or link `from` the name `to` in the same file system,
// replacing what `to` names if it is a file or a link (the link itself, never
// what it points to). Failures name `to`.
void RenameReplacing(const std::string& from, const std::string& to);

// Makes one folder level; 75 when it exists already.
void MakeFolder(const std::string& path);

// Removes the folder if it is empty; never fails. For undoing a MakeFolder
// whose work failed.
void RemoveEmptyFolder(const std::string& path);

// Flushes a file's data (written through any descriptor) to the disk.
void SyncFile(const std::string& path);

// Makes the folder's entries (new and removed files) durable.
void SyncFolder(const std::string& path);

// The folder that holds `path`, without a trailing separator except at the
// root ("." when the path names no folder).
std::string FolderOfFile(const std::string& path);

// The folder of the running executable, without a trailing separator
// except at the root.
std::string ExecutableFolder();

// Whether this process may write `path`, an existing file, or create it in
// its folder; nothing is changed by asking.
bool MayWriteFile(const std::string& path);

// Whether the program in `folder` (as ExecutableFolder gives it) was
// installed for the whole system rather than unpacked where its user keeps
// it: a package or `cmake --install` puts share/trelvo/installed into the
// prefix above its bin folder. On Windows a program inside Program Files
// counts as installed as well. An installed program's folder is the
// system's: nothing of a user's goes there, whoever runs it.
bool InstalledProgram(const std::string& folder);

// The file that marks a program in `folder` as installed (see above).
std::string InstallMarker(const std::string& folder);

// This user's own folder for the program's settings, ending in a separator:
// $XDG_CONFIG_HOME/trelvo or ~/.config/trelvo; %APPDATA%\Trelvo on Windows.
// Empty when the system names none.
std::string UserSettingsFolder();

// A regular file opened for reading. Opening never blocks (a FIFO put in a
// file's place would wait for a writer forever), and anything but a regular
// file is refused (75) on what was opened, not on what the name showed.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::int64_t Length() const;
  // The opened file's stamp, taken anew.
  FileStamp Stamp() const;
  // The same, for a file first stamped as `opened`: an open file stays the
  // same file, so only its length and times are read again (on Windows its
  // identity is what costs: the volume's serial).
  FileStamp StampSince(const FileStamp& opened) const;
  const std::string& Path() const { return path_; }
  FileHandle Descriptor() const { return fd_; }

 private:
  std::string path_;
  FileHandle fd_;
};

// The failure for a name that is not a regular file (75).
Failure NotARegularFile(const std::string& path);

// Why an output's name held by something other than a file is refused.
inline constexpr const char* kNotAFile =
    "这个名字已被文件夹、设备或其他不是普通文件的东西占用，不能在这里写文件，也不会删除它";

// A new file created for writing. An existing file or symbolic link of that
// name is removed first and a new file made in its place, so nothing is ever
// written through a link or into an existing file (its other hard links
// keep their bytes); a replaced regular file's permission bits carry over.
// A name held by anything else (a folder, device, FIFO or socket) is refused
// (75) and left alone.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(OutputFile&& other) noexcept;
  // A new file in `folder` (which ends in a separator) under a name that
  // begins with `prefix` and that no other file has, readable by this user
  // only; for temporary copies that others must not see.
  static OutputFile NewTemporary(const std::string& folder, const std::string& prefix);
  // The standard output (a pipe, say): written like a file, neither synced
  // nor sized; closing it leaves the program's own standard output open.
  static OutputFile StandardOutput();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, std::size_t size);
  // Writes until the data is written or the disk is full; returns how much
  // was written.
  std::size_t WriteUntilFull(const void* data, std::size_t size);
  // The file's size now.
  std::int64_t Size() const;
  // Flushes the data to the disk.
  void Sync();
  // Closes and reports a failure that the close itself reveals.
  void Close();
  const std::string& Path() const { return path_; }
  FileHandle Descriptor() const { return fd_; }

 private:
  friend class StagedOutput;
  OutputFile(std::string path, FileHandle fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  FileHandle fd_;
};

// Reads up to `size` bytes of `in` from `offset`; 0 at its end.
std::size_t ReadAt(const InputFile& in, std::int64_t offset, void* data, std::size_t size);

// How the standard streams are named in messages.
inline constexpr const char* kStandardInput = "标准输入";
inline constexpr const char* kStandardOutput = "标准输出";

// Reads up to `size` bytes of the standard input as they come; 0 at its end.
std::size_t ReadStandardInput(void* data, std::size_t size);

// How often a long copy reports progress.
inline constexpr std::int64_t kCopyChunk = 32LL << 20;

// Sees the bytes a copy writes, in order, as they pass (for a checksum).
using ByteObserver = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Appends `length` bytes of `in` starting at `offset` to `out`, in the
// kernel where it can (copy_file_range) and through a buffer where it
// cannot or where `observe` must see the bytes. `progress` runs after every
// kCopyChunk bytes. A source that ends early fails with 62.
void CopyRange(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
               const std::function<void()>& progress = {}, const ByteObserver& observe = {});

// Told after every step of a copy how many bytes it moved and how many are
// left; it may throw to end the copy there.
using CopySteps = std::function<void(std::int64_t copied, std::int64_t remaining)>;

// The most bytes a copy through a buffer writes at once.
inline constexpr std::size_t kLargestCopyWrite = 2 << 20;

// As an output offset: wherever the output's position stands (a pipe has
// no other place), moving it on.
inline constexpr std::int64_t kAtPosition = -1;

// Copies `length` bytes of `in` starting at `offset` into `out` at
// `outOffset`, moving neither file's position, so that copies side by side
// can fill one output; or, with kAtPosition, at the output's position. The
// bytes go through a buffer, except at kAtPosition where the kernel copies
// them if it can and `observe` need not see them. Steps are at most
// kCopyChunk bytes; `observe`, when given, sees the bytes in order. A
// source that ends early fails with 62, a full disk with 61.
// `largestWrite` bounds the buffer: copies side by side into one output
// wait for each other's writes, so they gain most from few, large ones.
void CopyRangeAt(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
                 std::int64_t outOffset, const CopySteps& advanced,
                 const ByteObserver& observe = {}, std::size_t largestWrite = kLargestCopyWrite);

// The same, but a full disk ends the copy instead of failing it; returns
// the bytes copied (and observed).
std::int64_t CopyRangeUntilFull(InputFile& in, std::int64_t offset, std::int64_t length,
                                OutputFile& out, const std::function<void()>& progress = {},
                                const ByteObserver& observe = {});

}  // namespace trelvo::platform
