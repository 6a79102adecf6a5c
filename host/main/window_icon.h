// The window's title-bar and task-bar icons, taken from the icon file.
#pragma once

#include <windows.h>

#include <filesystem>

namespace zelta::startup {

// Loads the icon file and makes it the window's small and big icon; nothing happens when the
// file cannot be loaded.
void SetIcon(HWND window, const std::filesystem::path& iconFile);

}  // namespace zelta::startup
