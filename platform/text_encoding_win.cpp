/*
 * Converts UTF-8 to code page 936 by way of UTF-16, calling each conversion first without a buffer
 * to learn its size and then again to fill it; invalid UTF-8, or any character the code page
 * lacks, yields nullopt.
 */
#include "platform/win32.h"

#include "platform/text_encoding.h"

namespace trelvo::platform {

std::optional<std::string> ToCodePage936(const std::string& text) {
  // Empty text is answered directly, because a size call on zero characters returns 0, which would
  // otherwise read as failure.
  if (text.empty()) return std::string();
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                          static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), units);
  // No "best fit": a character the code page lacks must not turn into a
  // look-alike that names another file.
  BOOL lossy = FALSE;
  const int bytes = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr,
                                          0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return std::nullopt;
  std::string encoded(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), units, encoded.data(), bytes,
                        nullptr, &lossy);
  // The flag is checked again after the filling call.
  if (lossy) return std::nullopt;
  return encoded;
}

}  // namespace trelvo::platform
