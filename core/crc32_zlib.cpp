#include "core/checksum.h"

#include <zlib.h>

namespace trelvo {

// Where ISA-L is not to be had (Windows builds): zlib's CRC-32, the same
// polynomial and the same values, with its own word-at-a-time tables.
void Crc32::Update(const std::uint8_t* data, std::size_t size) {
  // crc32_z takes a size_t length, so large buffers need no chunking.
  value_ = static_cast<std::uint32_t>(crc32_z(value_, data, size));
}

}  // namespace trelvo
