#pragma once
// Text for programs that read a legacy code page.

#include <optional>
#include <string>

namespace trelvo::platform {

// `text` (UTF-8) in code page 936, the ANSI code page of Simplified Chinese
// Windows; nullopt when it is not valid UTF-8 or holds a character that the
// code page cannot represent.
std::optional<std::string> ToCodePage936(const std::string& text);

}  // namespace trelvo::platform
