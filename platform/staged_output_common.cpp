/*
 * Tells whether a file name has the form of a named temporary: the staging prefix followed by
 * exactly six ASCII letters or digits.
 */
#include "platform/staged_output.h"

#include <cstring>

namespace trelvo::platform {

bool IsStagingName(const std::string& name) {
  const std::size_t prefix = std::strlen(kStagingPrefix);
  // The exact length comes first, so a name with the prefix and five or seven letters is refused
  // before any letter is looked at.
  if (name.size() != prefix + kStagingLetters || name.compare(0, prefix, kStagingPrefix) != 0) {
    return false;
  }
  for (std::size_t i = prefix; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace trelvo::platform
