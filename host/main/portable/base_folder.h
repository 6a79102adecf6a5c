// Where the host keeps its files: the "ZELTA" folder in the user's application-data folder.
#pragma once

#include <filesystem>

namespace zelta::startup {

inline constexpr const char* kBaseFolderName = "ZELTA";

// The local application-data folder when it is known, else the roaming one, with "ZELTA"
// appended; with neither known the result is "ZELTA", relative to the current folder.
std::filesystem::path BaseFolderFrom(const std::filesystem::path& localAppData,
                                     const std::filesystem::path& roamingAppData);

}  // namespace zelta::startup
