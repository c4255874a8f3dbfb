#pragma once
// Whether the pieces of a series make up the size its checksum companion
// records, and, when they do not, which piece is to blame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo {

// Piece lengths added from the first until they make up `expected` bytes,
// one at a time, so that no list of them is kept.
class PrefixSum {
 public:
  explicit PrefixSum(std::int64_t expected) : expected_(expected) {}
  // Counts nothing once the sum has been reached or passed.
  void Add(std::int64_t length) {
    if (Reached() || Passed()) return;
    total_ += length;
    ++count_;
  }
  // True once the pieces added so far hold exactly the expected bytes.
  bool Reached() const { return count_ > 0 && total_ == expected_; }
  // True once the pieces added so far hold more than the expected bytes.
  bool Passed() const { return total_ > expected_; }
  // The pieces that make up the sum.
  std::size_t Count() const { return count_; }

 private:
  std::int64_t expected_;
  std::int64_t total_ = 0;
  std::size_t count_ = 0;
};

// Why the pieces `names` (with `lengths`) do not make up `expected` bytes,
// naming the wrong or missing piece where the sizes tell it. `nextName` is
// the name of the piece that would follow the last one.
std::string SizeMismatchText(const std::vector<std::string>& names,
                             const std::vector<std::int64_t>& lengths, std::int64_t expected,
                             const std::string& checksumName, const std::string& nextName);

}  // namespace trelvo
