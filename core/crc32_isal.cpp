#include "core/checksum.h"

#include <isa-l/crc.h>

namespace trelvo {

void Crc32::Update(const std::uint8_t* data, std::size_t size) {
  // ISA-L takes a 64-bit length; its carry-less-multiply kernels do the work.
  value_ = crc32_gzip_refl(value_, data, size);
}

}  // namespace trelvo
