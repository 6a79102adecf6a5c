// The folders and paths of this machine that the start-up code needs.
#pragma once

#include <filesystem>

namespace zelta::startup {

// %LOCALAPPDATA%\ZELTA, else %AppData%\ZELTA, else ZELTA in the current folder.
std::filesystem::path BaseFolder();

// The full path of the running executable; empty when it cannot be found.
std::filesystem::path ExecutablePath();

}  // namespace zelta::startup
