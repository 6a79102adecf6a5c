// The self-test and probe report: base folder\selftest.txt, one "key: value" line per item.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelta::startup {

inline constexpr const char* kReportFileName = "selftest.txt";

// What the self-test reports about the installation.
struct SelfTestFacts {
  std::string time;          // RFC 3339
  std::string exe;           // the running executable, empty when unknown
  std::string html;          // the installed page's path
  std::string htmlSha256;    // its digest, empty when it cannot be read
  std::string htmlExpected;  // the carried page's digest
  std::string baseFolder;
};

// The seven self-test lines, in report order.
std::vector<std::string> SelfTestLines(const SelfTestFacts& facts);

// "webview2 runtime: " with the version, or the not-installed form when the query failed.
std::string RuntimeLine(const std::string& version, const std::optional<std::string>& error);
std::string StartLine(bool started);
// `mapped` is empty when the engine does not offer the mapping interface at all.
std::string MappingLine(std::optional<bool> mapped);
std::string InstallFailedLine(const std::string& error);

// Appends the lines to `baseFolder`\selftest.txt, each ended by a line feed, creating the folder
// and the file as needed. A report that cannot be written is silently dropped.
void Report(const std::filesystem::path& baseFolder, const std::vector<std::string>& lines);

}  // namespace zelta::startup
