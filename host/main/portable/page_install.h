// Installing the carried page as app\zelta.html and checking the installed copy by its digest.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelta::startup {

inline constexpr const char* kPageFileName = "zelta.html";

struct HashResult {
  std::string digest;  // 64 lower-case hexadecimal digits; empty when the file could not be read
  std::string error;   // empty on success
};

// The SHA-256 of the whole file.
HashResult HashOfFile(const std::filesystem::path& path);

struct InstallResult {
  std::filesystem::path page;  // the installed page; set on success
  std::string error;           // empty on success
  bool ok() const { return error.empty(); }
};

// Makes `folder`\zelta.html hold `page`, whose SHA-256 is `expectedDigest`. A file that already
// has that digest is left untouched; otherwise the page goes to zelta.html.tmp first and is then
// moved into place, and the result is read back and checked.
InstallResult EnsureHTML(const std::filesystem::path& folder, std::string_view page,
                         std::string_view expectedDigest);

}  // namespace zelta::startup
