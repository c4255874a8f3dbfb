#include "platform/read_behind.h"

namespace trelvo::platform {

// Windows copies through a buffer anyway, which hands the bytes to the
// observer as they pass; nothing is read back.
struct ReadBehind::Reader {};

ReadBehind::ReadBehind(OutputFile&, ByteObserver observe) : observe_(std::move(observe)) {}

ReadBehind::~ReadBehind() = default;

void ReadBehind::Finish() {}

void ReadBehind::Wrote(std::int64_t) {}

}  // namespace trelvo::platform
