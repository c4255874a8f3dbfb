#pragma once
// For the targets that read what they parse from a file: a folder of the
// run's own, and the fuzzed bytes put in a file there.

#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_folder.h"

namespace trelvo::fuzz {

inline const testing::TempFolder& Folder() {
  static const testing::TempFolder folder;
  return folder;
}

inline void Put(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    Fail("cannot write", path);
  }
}

}  // namespace trelvo::fuzz
