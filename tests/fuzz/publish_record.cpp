// The record of a publish: any bytes read as one give a plan that is written
// back and read again the same, and nothing else reads as one.

#include <cstdint>
#include <string>

#include "core/publish_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = trelvo::fuzz::Folder() / trelvo::kPublishRecordName;
  const std::string input(reinterpret_cast<const char*>(data), size);
  trelvo::fuzz::Put(path, input);
  const auto plan = trelvo::ReadPublishRecord(path);
  if (!plan) return 0;
  FUZZ_CHECK(plan->fresh.pieces >= 1 && plan->old.pieces >= 0, input);
  trelvo::WritePublishRecord(path, *plan, false);
  FUZZ_CHECK(trelvo::ReadPublishRecord(path) == plan, input);
  return 0;
}
