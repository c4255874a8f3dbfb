#include "platform/win32.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/block_cloning.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace trelvo::platform {
namespace {

using win32::Handle;
using win32::ThrowError;
using win32::ThrowLastError;

// A write that the disk took no more of, in the system's words for a full disk.
Failure DiskFull(const std::string& path) {
  return Failure::FromSystem(FailureKind::NoSpace, path, ERROR_DISK_FULL,
                             win32::SystemWording(ERROR_DISK_FULL));
}
using win32::WidePath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One ReadFile or WriteFile moves at most this much (its count is 32-bit).
constexpr std::size_t kLargestCall = 1u << 30;

// Only a full disk stops it; a failing write then leaves the medium as full
// as a smaller write can make it (NTFS refuses a write that does not fit
// whole, where POSIX systems write what fits).
constexpr DWORD kSmallestWrite = 4096;

bool IsFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The attributes and size of a path, links followed; false when it is not there.
bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return ::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

std::int64_t Combine(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

LONGLONG Position(HANDLE file) {
  LARGE_INTEGER zero{}, at{};
  return ::SetFilePointerEx(file, zero, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

HANDLE OpenForWriting(const std::string& path, DWORD disposition) {
  // Sharing delete lets a failed output be removed while it is still open.
  return ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

BY_HANDLE_FILE_INFORMATION InformationOf(const std::string& path) {
  const Handle file(win32::OpenForQuery(path));
  if (!file.Valid()) ThrowLastError(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info)) ThrowLastError(path);
  return info;
}

// FILETIME and its kin count 100 ns steps.
std::int64_t Nanoseconds(std::int64_t steps) { return steps * 100; }

// Under Wine GetFileInformationByHandle costs a fraction of a millisecond:
// it asks for the volume's serial each time (the other queries here cost a
// hundredth of that). A join of many small pieces spent most of its time
// there; each piece is now asked once per open.
FileStamp StampOfHandle(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) ThrowLastError(path);
  FILE_BASIC_INFO basic{};
  // Older systems and some file systems keep no change time; the write
  // time then stands alone.
  const bool changed = ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(Combine(info.nFileIndexHigh, info.nFileIndexLow)),
          Combine(info.nFileSizeHigh, info.nFileSizeLow),
          Nanoseconds(Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
          changed ? Nanoseconds(basic.ChangeTime.QuadPart) : 0};
}

// Devices (CON, NUL, COM1), pipes and folders answer a read differently
// from a file, or never.
bool IsRegularFile(HANDLE file) {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  FILE_BASIC_INFO basic{};
  DWORD attributes = 0;
  if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    attributes = basic.FileAttributes;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    attributes = info.dwFileAttributes;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string FolderOfFile(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  // "C:\" keeps its separator: "C:" alone is the drive's current folder.
  if (cut == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string FindFirstFile(const std::string& pathOrPattern) {
  if (pathOrPattern.empty()) return {};
  const auto cut = pathOrPattern.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : pathOrPattern.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? pathOrPattern : pathOrPattern.substr(cut + 1);
  if (pattern.empty()) return {};
  // The system's own matching would also match the hidden 8.3 names
  // ("*.001" finding "long name.0012"); ours sees the real names only.
  const std::wstring widePattern = win32::Wide(pattern);
  std::string best;
  bool found = false;
  win32::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    if (!win32::WildcardMatch(widePattern, data.cFileName)) return;
    const std::string name = win32::Narrow(data.cFileName);
    if (!found || name < best) best = name;
    found = true;
  });
  return best;
}

std::string LookUpFile(const std::string& path) {
  if (path.empty() || path.back() == '\\' || path.back() == '/') return {};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!Attributes(path, data) || IsFolderAttributes(data.dwFileAttributes)) return {};
  return win32::NamePart(path);
}

std::int64_t FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!Attributes(path, data)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      throw Failure::FromSystem(FailureKind::NotFound, path, static_cast<int>(error),
                                win32::SystemWording(error));
    }
    ThrowError(error, path);
  }
  if (IsFolderAttributes(data.dwFileAttributes)) throw NotARegularFile(path);
  return Combine(data.nFileSizeHigh, data.nFileSizeLow);
}

bool SameFile(const std::string& a, const std::string& b) {
  try {
    const auto x = InformationOf(a);
    const auto y = InformationOf(b);
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  } catch (const Failure&) {
    return false;
  }
}

void ForEachEntryName(const std::string& folder,
                      const std::function<void(const std::string& name)>& visit) {
  const bool read = win32::ForEachEntry(
      folder, [&](const WIN32_FIND_DATAW& data) { visit(win32::Narrow(data.cFileName)); });
  if (!read) ThrowLastError(folder, true);
}

FileStamp StampOf(const std::string& path) {
  const Handle file(win32::OpenForQuery(path));
  if (!file.Valid()) ThrowLastError(path);
  return StampOfHandle(file.Get(), path);
}

FileStamp StampOfRegularFile(const std::string& path) {
  const Handle file(win32::OpenForQuery(path));
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      throw Failure::FromSystem(FailureKind::NotFound, path, static_cast<int>(error),
                                win32::SystemWording(error));
    }
    ThrowError(error, path);
  }
  if (!IsRegularFile(file.Get())) throw NotARegularFile(path);
  return StampOfHandle(file.Get(), path);
}


std::vector<std::uint8_t> ReadFirstBytes(const std::string& path, std::size_t count) {
  InputFile in(path);
  std::vector<std::uint8_t> bytes(count);
  bytes.resize(io::ReadFully(in.Descriptor(), bytes.data(), count, kAtPosition, path));
  return bytes;
}

void WriteAtStart(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const Handle file(OpenForWriting(path, OPEN_ALWAYS));
  if (!file.Valid()) ThrowLastError(path, true);
  io::WriteFully(file.Get(), bytes.data(), bytes.size(), kAtPosition, path);
}

void DeleteFile(const std::string& path) {
  if (!::DeleteFileW(WidePath(path).c_str())) ThrowLastError(path);
}

void DeleteQuietly(const std::string& path) {
  try {
    ::DeleteFileW(WidePath(path).c_str());
  } catch (const Failure&) {
    // A name that is not UTF-8 was never created by us.
  }
}

namespace {

bool SetAttributesOf(HANDLE file, FILE_BASIC_INFO basic, DWORD attributes) {
  // Zero times leave the file's times as they are.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

}  // namespace

void DeleteEvenIfReadOnly(const std::string& path) {
  // The name itself is opened, a link included: whatever it points to
  // keeps its attributes.
  const Handle file(::CreateFileW(WidePath(path).c_str(),
                                  DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) ThrowLastError(path);
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic)) {
    ThrowLastError(path);
  }
  const DWORD before = basic.FileAttributes;
  const bool readOnly = (before & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetAttributesOf(file.Get(), basic, before & ~FILE_ATTRIBUTE_READONLY)) {
    ThrowLastError(path);
  }
  FILE_DISPOSITION_INFO dispose{TRUE};  // its one member: delete the file
  if (!::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &dispose, sizeof dispose)) {
    const DWORD error = ::GetLastError();
    if (readOnly) SetAttributesOf(file.Get(), basic, before);
    ThrowError(error, path);
  }
}

PathHolds WhatIsAt(const std::string& path) {
  const Handle file(win32::OpenForQuery(path));
  if (!file.Valid()) {
    // What is there but cannot be opened (in use without sharing) is taken
    // by its attributes; the writing names any other reason.
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathHolds::Nothing;
    return IsFolderAttributes(attributes) ? PathHolds::SomethingElse : PathHolds::RegularFile;
  }
  // NUL, CON and their like open as character devices.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return PathHolds::SomethingElse;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file.Get(), &info) &&
      IsFolderAttributes(info.dwFileAttributes)) {
    return PathHolds::SomethingElse;
  }
  return PathHolds::RegularFile;
}

void RemoveEmptyFolder(const std::string& path) {
  try {
    ::RemoveDirectoryW(WidePath(path).c_str());
  } catch (const Failure&) {
    // A name that is not UTF-8 was never made by us.
  }
}

void RenameReplacing(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ThrowLastError(to, true);
  }
}

void MakeFolder(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
         !(folder.size() == 3 && folder[1] == ':')) {
    folder.pop_back();
  }
  if (!::CreateDirectoryW(WidePath(folder).c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    ThrowError(error, path, true);
  }
}

void SyncFile(const std::string& path) {
  // FlushFileBuffers wants a handle that may write.
  const Handle file(::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) ThrowLastError(path);
  if (!::FlushFileBuffers(file.Get())) ThrowLastError(path);
}

void SyncFolder(const std::string& path) {
  // NTFS keeps its folders in its journal, and renames are written through;
  // a folder has nothing of its own to flush. It must still be there.
  const DWORD attributes = ::GetFileAttributesW(WidePath(path.empty() ? "." : path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowLastError(path);
}

bool MayWriteFile(const std::string& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = ::CreateFileW(win32::WidePath(path).c_str(), GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return true;
  }
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  // Rights on a folder are only known by trying: a hidden file that goes
  // with its handle.
  std::string probe = FolderOfFile(path);
  if (probe.back() != kSeparator) probe += kSeparator;
  probe += ".trelvo-probe-" + std::to_string(::GetCurrentProcessId());
  file = ::CreateFileW(win32::WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

namespace {

// Whether `folder` is `root` or lies inside it, letters in any case.
bool FolderWithin(const std::wstring& folder, const wchar_t* root) {
  if (root == nullptr || root[0] == L'\0') return false;
  std::wstring base = root;
  std::replace(base.begin(), base.end(), L'/', L'\\');
  while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  if (folder.size() < base.size()) return false;
  if (::CompareStringOrdinal(folder.c_str(), static_cast<int>(base.size()), base.c_str(),
                             static_cast<int>(base.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return folder.size() == base.size() || folder[base.size()] == L'\\' || base.back() == L'\\';
}

}  // namespace

bool InstalledProgram(const std::string& folder) {
  const DWORD marker = ::GetFileAttributesW(WidePath(InstallMarker(folder)).c_str());
  if (marker != INVALID_FILE_ATTRIBUTES && !(marker & FILE_ATTRIBUTE_DIRECTORY)) return true;
  std::wstring wide = win32::Wide(folder);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // The 64-bit and the 32-bit program folders, as the system names them.
  for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
    if (FolderWithin(wide, ::_wgetenv(name))) return true;
  }
  return false;
}

std::string UserSettingsFolder() {
  const wchar_t* appData = ::_wgetenv(L"APPDATA");
  if (appData == nullptr || appData[0] == L'\0') return {};
  return win32::Narrow(appData) + "\\Trelvo\\";
}

std::string ExecutableFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  return FolderOfFile(win32::Narrow(win32::WithoutLongPrefix(buffer)));
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Others may go on reading, writing and renaming it: a source is only read.
  fd_ = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (fd_ == INVALID_HANDLE_VALUE) ThrowLastError(path);
  if (!IsRegularFile(fd_)) {
    ::CloseHandle(fd_);
    throw NotARegularFile(path);
  }
}

FileStamp InputFile::Stamp() const { return StampOfHandle(fd_, path_); }

FileStamp InputFile::StampSince(const FileStamp& opened) const {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (opened.changedNs == 0 ||
      !::GetFileInformationByHandleEx(fd_, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileInformationByHandleEx(fd_, FileStandardInfo, &standard, sizeof standard)) {
    return Stamp();
  }
  FileStamp stamp = opened;
  stamp.length = standard.EndOfFile.QuadPart;
  stamp.modifiedNs = Nanoseconds(basic.LastWriteTime.QuadPart);
  stamp.changedNs = Nanoseconds(basic.ChangeTime.QuadPart);
  return stamp;
}

InputFile::~InputFile() { ::CloseHandle(fd_); }

std::int64_t InputFile::Length() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(fd_, &size)) ThrowLastError(path_);
  return size.QuadPart;
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  // Only a name that nothing holds is created: whatever held it goes first
  // (a link or another name of a file is never written through). Someone
  // making the name again in between only costs another round.
  const std::wstring wide = WidePath(path);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  for (int attempt = 0;; ++attempt) {
    // Sharing delete lets a failed output be removed while it is still open.
    fd_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes,
                        nullptr);
    if (fd_ != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    // A folder in the way may answer either way.
    const bool exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if ((!exists && error != ERROR_ACCESS_DENIED) || attempt == 16) ThrowError(error, path, true);
    const DWORD existing = ::GetFileAttributesW(wide.c_str());
    if (existing == INVALID_FILE_ATTRIBUTES) {
      if (exists && ::GetLastError() == ERROR_FILE_NOT_FOUND) continue;
      ThrowError(error, path, true);
    }
    const bool link = (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (existing & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !link) throw Failure(FailureKind::NotARegularFile, path, kNotAFile);
    if (!exists) ThrowError(error, path, true);
    // A hidden or system file stays so; a read-only one is refused by the
    // deletion below, as Windows refuses to replace it.
    const DWORD kept = link ? 0 : existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    attributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    const BOOL removed = folder ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
    if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError(path, true);
  }
  // A device name (NUL, COM1, …) opens the device, not a file.
  if (::GetFileType(fd_) != FILE_TYPE_DISK) {
    ::CloseHandle(fd_);
    fd_ = INVALID_HANDLE_VALUE;
    throw Failure(FailureKind::NotARegularFile, path, kNotAFile);
  }
}

EntryKind KindOf(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return EntryKind::Missing;
    ThrowError(error, path);
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Other : EntryKind::File;
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".\\";
  std::string folder = win32::Narrow(std::wstring(buffer, n));
  return folder.back() == '\\' ? folder : folder + '\\';
}

OutputFile OutputFile::NewTemporary(const std::string& folder, const std::string& prefix) {
  // The user's temporary folder is the user's own: its files inherit that.
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::string path = folder + prefix + std::to_string(random());
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE) return OutputFile(path, file);
    const DWORD error = ::GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100) {
      ThrowError(error, folder, true);
    }
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = INVALID_HANDLE_VALUE;
}

OutputFile::~OutputFile() {
  if (fd_ != INVALID_HANDLE_VALUE) ::CloseHandle(fd_);
}

void OutputFile::Write(const void* data, std::size_t size) {
  io::WriteFully(fd_, data, size, kAtPosition, path_);
}

std::size_t OutputFile::WriteUntilFull(const void* data, std::size_t size) {
  return io::WriteFully(fd_, data, size, kAtPosition, path_, io::WhenFull::Stop);
}

std::int64_t OutputFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(fd_, &size)) ThrowLastError(path_);
  return size.QuadPart;
}

void OutputFile::Sync() {
  if (!::FlushFileBuffers(fd_)) ThrowLastError(path_);
}

void OutputFile::Close() {
  const HANDLE file = fd_;
  fd_ = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(file)) ThrowLastError(path_);
}

std::size_t ReadAt(const InputFile& in, std::int64_t offset, void* buffer, std::size_t size) {
  return io::ReadOnce(in.Descriptor(), buffer, size, offset, in.Path());
}

std::size_t ReadStandardInput(void* data, std::size_t size) {
  return io::ReadOnce(::GetStdHandle(STD_INPUT_HANDLE), data, size, kAtPosition, kStandardInput);
}

OutputFile OutputFile::StandardOutput() {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_OUTPUT_HANDLE),
                         ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    ThrowLastError(kStandardOutput);
  }
  return OutputFile(kStandardOutput, copy);
}

namespace io {
namespace {

// Block cloning's control codes and buffers (Windows 10's winioctl.h; not
// in MinGW's headers).
constexpr DWORD kGetIntegrityInformation = 0x0009027C;
constexpr DWORD kDuplicateExtentsToFile = 0x00098344;
struct IntegrityInformation {
  WORD checksumAlgorithm;
  WORD reserved;
  DWORD flags;
  DWORD checksumChunkSizeInBytes;
  DWORD clusterSizeInBytes;
};
struct DuplicateExtentsData {
  HANDLE fileHandle;
  LARGE_INTEGER sourceFileOffset;
  LARGE_INTEGER targetFileOffset;
  LARGE_INTEGER byteCount;
};
// One request stays under 4 GiB, in whole clusters.
constexpr std::int64_t kLargestClone = (std::int64_t{1} << 32) - (std::int64_t{1} << 20);

std::int64_t LengthOf(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

}  // namespace

// True when ReFS (a Dev Drive) made the output's range share the source's
// clusters, as XFS and btrfs do elsewhere. Other file systems do not know
// the integrity request and refuse at once, and what ReFS refuses (another
// volume, integrity streams on one side only) is copied as usual. ReFS
// takes whole clusters only and the output must already reach the range.
// A tail rounded up to its cluster is safe only because copies here run
// one at a time (CopyWorkers): nothing lands past the range meanwhile.
bool ShareBlocks(InputFile& in, std::int64_t offset, std::int64_t length, OutputFile& out,
                 std::int64_t at) {
  IntegrityInformation integrity{};
  DWORD returned = 0;
  if (!::DeviceIoControl(in.Descriptor(), kGetIntegrityInformation, nullptr, 0, &integrity,
                         sizeof integrity, &returned, nullptr)) {
    return false;
  }
  const std::int64_t outLength = LengthOf(out.Descriptor());
  const std::int64_t count = ClonableBytes({offset, length, at, in.Length(), outLength},
                                           integrity.clusterSizeInBytes);
  if (count == 0 || outLength < 0) return false;
  if (at + length > outLength) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = at + length;
    if (!::SetFileInformationByHandle(out.Descriptor(), FileEndOfFileInfo, &end, sizeof end)) {
      return false;
    }
  }
  for (std::int64_t done = 0; done < count;) {
    DuplicateExtentsData extents{};
    extents.fileHandle = in.Descriptor();
    extents.sourceFileOffset.QuadPart = offset + done;
    extents.targetFileOffset.QuadPart = at + done;
    extents.byteCount.QuadPart = std::min(count - done, kLargestClone);
    if (!::DeviceIoControl(out.Descriptor(), kDuplicateExtentsToFile, &extents, sizeof extents,
                           nullptr, 0, &returned, nullptr)) {
      // What was shared is copied over; the length set stands, to be filled.
      return false;
    }
    done += extents.byteCount.QuadPart;
  }
  return true;
}

namespace {

// Where a read or write at `at` goes: an offset, or none at kAtPosition (the
// file pointer, moved on).
OVERLAPPED* Place(OVERLAPPED& place, std::int64_t at) {
  if (at == kAtPosition) return nullptr;
  place = OVERLAPPED{};
  place.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at));
  place.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
  return &place;
}

}  // namespace

std::size_t ReadOnce(HANDLE file, void* data, std::size_t size, std::int64_t at,
                     const std::string& path) {
  OVERLAPPED place;
  DWORD n = 0;
  if (!::ReadFile(file, data, static_cast<DWORD>(std::min(size, kLargestCall)), &n,
                  Place(place, at))) {
    const DWORD error = ::GetLastError();
    // Past a file's end, or the writing end of a pipe closed: that is its end.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    ThrowError(error, path);
  }
  return n;
}

// At the file pointer, a write that fails for a full disk is tried again
// smaller, so that the medium ends as full as it can be.
std::size_t WriteFully(HANDLE file, const void* data, std::size_t size, std::int64_t at,
                       const std::string& path, WhenFull full) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t written = 0;
  std::size_t call = kLargestCall;
  while (written < size) {
    const DWORD want = static_cast<DWORD>(std::min(size - written, call));
    const LONGLONG before = at == kAtPosition ? Position(file) : -1;
    OVERLAPPED place;
    DWORD n = 0;
    if (!::WriteFile(file, p + written, want, &n,
                     Place(place, at == kAtPosition ? at : at + static_cast<std::int64_t>(written)))) {
      const DWORD error = ::GetLastError();
      if (at != kAtPosition || !win32::IsDiskFull(error)) ThrowError(error, path);
      // What a failed write left behind counts as written.
      const LONGLONG after = Position(file);
      if (before >= 0 && after > before) written += static_cast<std::size_t>(after - before);
      if (want > kSmallestWrite) {
        call = std::max<std::size_t>(want / 2, kSmallestWrite);
        continue;
      }
      if (full == WhenFull::Stop) break;
      throw DiskFull(path);
    }
    if (n == 0) {
      if (full == WhenFull::Stop) break;
      throw DiskFull(path);
    }
    written += n;
  }
  return written;
}

std::int64_t PositionOf(const OutputFile& out) { return Position(out.Descriptor()); }

void MoveTo(OutputFile& out, std::int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  if (!::SetFilePointerEx(out.Descriptor(), to, nullptr, FILE_BEGIN)) ThrowLastError(out.Path());
}

// Windows has no system copy of a byte range between two open files: where
// the clusters cannot be shared, every copy goes through our buffer.
std::int64_t CopyInKernel(InputFile&, std::int64_t, OutputFile&, std::size_t, WhenFull) {
  return kRefused;
}

}  // namespace io

}  // namespace trelvo::platform
