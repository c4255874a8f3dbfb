#pragma once
// What the fuzz targets share: a failed check stops the run with the input
// libFuzzer saves, and fuzzed bytes are cut into the values a target needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace trelvo::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail) \
  ((condition) ? void() : ::trelvo::fuzz::Fail(#condition, (detail)))

// Hands out the fuzzed bytes front to back; past the end, zeros and
// empty strings.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ == size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t Number() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
    return value;
  }
  // Up to the next `end` byte (not included), or the rest.
  std::string Text(char end = '\0') {
    std::string text;
    while (at_ < size_ && data_[at_] != static_cast<std::uint8_t>(end)) text += static_cast<char>(data_[at_++]);
    if (at_ < size_) ++at_;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace trelvo::fuzz
