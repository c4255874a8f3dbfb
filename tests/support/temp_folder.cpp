/*
 * Makes a fresh, uniquely named folder under the system temp directory for each TempFolder,
 * removes it and everything in it on destruction, and offers free helpers that read, write, list,
 * rename, resize, link and change the rights of files named by UTF-8 strings. Every helper turns
 * its string into a path through PathOf, so std::filesystem reads the bytes as UTF-8 and not as
 * the narrow system encoding. The two in-place writers share one loop that rewrites the same bytes
 * until platform::StampOf reports a moved time, so tests that compare stamps can see the edit.
 */
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace trelvo::testing {
namespace {

// Copying the bytes into a u8string makes std::filesystem treat them as UTF-8 on every system.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The reverse of PathOf: the path's UTF-8 bytes returned in a plain std::string.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Writes `text` at `offset` again and again until the file's stamp moves: its modification time,
// or its change time when keepModifiedTime is true. Throws if the length changes, if the
// modification time cannot be restored, or after five seconds without a moved time.
void WriteInPlaceUntilStamped(const std::string& path, std::int64_t offset, const std::string& text,
                              bool keepModifiedTime) {
  // Taken once before the first write, so every attempt is compared with the stamp the file had
  // before this call.
  const platform::FileStamp before = platform::StampOf(path);
  // Kept at std::filesystem precision so it can be written back after each attempt.
  const fs::file_time_type modified = fs::last_write_time(PathOf(path));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      // in|out opens an existing file without truncating it, so bytes outside the written range
      // stay; if the file is missing the stream fails and the check below throws.
      std::fstream file(PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(offset);
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!file) throw std::runtime_error("cannot write in place: " + path);
    }
    // The time is restored before the stamp is read, so only the change time can show the write.
    if (keepModifiedTime) fs::last_write_time(PathOf(path), modified);
    const platform::FileStamp after = platform::StampOf(path);
    // A write running past the end grows the file, for example 4 bytes at offset 10 of a 12-byte
    // file give 14; that is rejected here.
    if (after.length != before.length) throw std::runtime_error("the length moved: " + path);
    if (keepModifiedTime && after.modifiedNs != before.modifiedNs) {
      throw std::runtime_error("cannot put the modification time back: " + path);
    }
    if (keepModifiedTime ? after.changedNs != before.changedNs
                         : after.modifiedNs != before.modifiedNs) {
      return;
    }
    // Otherwise the loop rewrites the same bytes, leaving the content unchanged, until the clock
    // has ticked.
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the file's times never moved: " + path);
    }
  }
}

}  // namespace

// Tries up to 100 random names; create_directory returns false when the name is taken, so a
// collision just draws another name.
TempFolder::TempFolder() {
  const fs::path base = fs::temp_directory_path();
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  // Seeded from random_device on each construction, so separate test processes draw different
  // names.
  std::mt19937 gen(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // As short as mkdtemp's names: some tests show paths that must stay short.
    std::string name = "trelvo-test-";
    // Six characters, each one of the 36 in kDigits.
    for (int i = 0; i < 6; ++i) name += kDigits[gen() % 36];
    const fs::path folder = base / name;
    if (fs::create_directory(folder)) {
      // The trailing separator lets operator/ and callers append a name directly.
      path_ = Utf8(folder) + platform::kSeparator;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

// Every error is ignored, so the destructor never throws and an undeletable entry only leaves the
// folder behind.
TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave read-only files behind; give rights back before removing.
  for (auto it = fs::recursive_directory_iterator(PathOf(path_), ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Adds owner rights to every entry, folders included, so remove_all can also empty read-only
    // folders.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(PathOf(path_), ignored);
}

// path_ already ends in a separator, so "a/b" gives path_ followed by a, the separator and b.
std::string TempFolder::operator/(const std::string& name) const {
  return path_ + platform::NativePath(name);
}

// The same seed always gives the same bytes; each byte is the low 8 bits of one 32-bit draw.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // trunc replaces any existing content; the file is created if missing.
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void AppendBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // app writes at the end and creates the file if it is missing.
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot append to " + path);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads to the end of the file; an empty file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing; any error
  // gives false.
  return fs::exists(fs::symlink_status(PathOf(path), ignored));
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // Throws filesystem_error if the folder is missing; only the bare names are kept, and sorting
  // makes their order the same on every system.
  for (const auto& entry : fs::directory_iterator(PathOf(folder))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Native(const std::string& path) {
  std::string native = path;
  // Only '/' is replaced; any other character is left as it is.
  std::replace(native.begin(), native.end(), '/', platform::kSeparator);
  return native;
}

void CreateFolder(const std::string& path) {
  // Throws when the folder already exists; a missing parent makes create_directory throw instead.
  if (!fs::create_directory(PathOf(path))) throw std::runtime_error("exists: " + path);
}

// A missing file is not an error: remove then returns false, which is ignored here.
void RemoveFile(const std::string& path) { fs::remove(PathOf(path)); }

bool MoveFile(const std::string& from, const std::string& to) {
  std::error_code error;
  // The error_code overload reports failure as false instead of throwing.
  fs::rename(PathOf(from), PathOf(to), error);
  return !error;
}

void ResizeFile(const std::string& path, std::int64_t length) {
  fs::resize_file(PathOf(path), static_cast<std::uintmax_t>(length));
}

void WriteInPlace(const std::string& path, std::int64_t offset, const std::string& text) {
  WriteInPlaceUntilStamped(path, offset, text, false);
}

void WriteInPlaceKeepingModifiedTime(const std::string& path, std::int64_t offset,
                                     const std::string& text) {
  WriteInPlaceUntilStamped(path, offset, text, true);
}

void MakeReadOnly(const std::string& path) {
  // Removes write rights for owner, group and others; read and execute rights stay.
  fs::permissions(PathOf(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

bool IsReadOnly(const std::string& path) {
  // Only the owner's write right is checked.
  return (fs::status(PathOf(path)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

bool MakeHardLink(const std::string& target, const std::string& link) {
  std::error_code error;
  // False on any failure, including systems or rights that do not allow hard links.
  fs::create_hard_link(PathOf(target), PathOf(link), error);
  return !error;
}


}  // namespace trelvo::testing
