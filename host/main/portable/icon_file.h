// The icon file base folder\zelta.ico: written once, never replaced.
#pragma once

#include <filesystem>
#include <string_view>

namespace zelta::startup {

inline constexpr const char* kIconFileName = "zelta.ico";

// Writes `icon` to `baseFolder`\zelta.ico unless something is there already (a path whose
// attributes cannot be read counts as absent). A failed write is ignored. Returns the path.
std::filesystem::path WriteIcon(const std::filesystem::path& baseFolder, std::string_view icon);

}  // namespace zelta::startup
