// The names that tie an installation's open window to later starts of the program: the
// instance lock (a named mutex in the session's "Local\" namespace) and the window property
// that marks the window. Both come from the user and the installation's base folder, so two
// users, or two installations of one user, never stand in each other's way.
#pragma once

#include <string>
#include <string_view>

namespace zelta::startup {

struct InstanceNames {
  std::string lock;        // "Local\ZELTA-" and 64 hexadecimal digits
  std::string windowMark;  // "ZELTA-" and the same digits
};

// One spelling for the spellings of a Windows folder path (UTF-8): "/" is read as "\", ASCII
// letters are put in lower case (the file system ignores their case), "." segments go, ".."
// takes back the segment before it (never the root), repeated and trailing separators go, and
// a "\\?\" prefix goes ("\\?\UNC\" becomes "\\"). A drive's root keeps its separator ("c:\");
// a share's root is "\\server\share".
std::string FoldedFolder(std::string_view folder);

// The names for `user` (the account's security identifier as text) and the base folder.
InstanceNames InstanceNamesFor(std::string_view user, std::string_view baseFolder);

}  // namespace zelta::startup
