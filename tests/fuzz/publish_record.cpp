// The record of a publish: any bytes read as one give a plan that is written
// back and read again the same, and nothing else reads as one.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/publish_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_folder.h"

namespace {

const trelvo::testing::TempFolder& Folder() {
  static const trelvo::testing::TempFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Folder() / trelvo::kPublishRecordName;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    trelvo::fuzz::Fail("cannot write", path);
  }
  const auto plan = trelvo::ReadPublishRecord(path);
  if (!plan) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(plan->fresh.pieces >= 1 && plan->old.pieces >= 0, input);
  trelvo::WritePublishRecord(path, *plan, false);
  FUZZ_CHECK(trelvo::ReadPublishRecord(path) == plan, input);
  return 0;
}
