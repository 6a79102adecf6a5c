// Whole-file reads and writes with the failure described in English, and paths as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelta::startup {

// The path as UTF-8 text (the report and the message boxes show paths this way).
std::string PathText(const std::filesystem::path& path);

// Each returns an empty text on success, else what failed, naming the operation and the path.
std::string ReadWholeFile(const std::filesystem::path& path, std::string& bytes);
std::string WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zelta::startup
