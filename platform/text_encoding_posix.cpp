/*
 * Converts UTF-8 to code page 936 with iconv in a single pass into a buffer sized from the input,
 * then trims the unused tail; any conversion error or unconsumed input yields nullopt.
 */
#include <iconv.h>

#include <cerrno>

#include "platform/text_encoding.h"

namespace trelvo::platform {

std::optional<std::string> ToCodePage936(const std::string& text) {
  iconv_t cd = ::iconv_open("CP936", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string encoded;
  // Every UTF-8 character takes at least as many bytes as in code page 936.
  encoded.resize(text.size() + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* out = encoded.data();
  std::size_t outLeft = encoded.size();
  // The second call, with null input, writes any pending shift state before the count of unused
  // bytes is taken.
  bool ok = ::iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
            ::iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok || inLeft != 0) return std::nullopt;
  encoded.resize(encoded.size() - outLeft);
  return encoded;
}

}  // namespace trelvo::platform
