#pragma once
// The name and folder parts of a path.

#include <string>

namespace trelvo {

// The text behind the last separator, exactly as it stands (blanks are part
// of a name); empty when the path ends in a separator.
std::string FileNameOf(const std::string& path);

// The folder part of a path: the path without its FileNameOf, so a folder
// keeps its trailing separator.
std::string FolderOf(const std::string& path);

// Removes blanks (spaces only) at both ends.
std::string TrimBlanks(const std::string& text);

}  // namespace trelvo
