/*
 * Words the report lines and appends them to the report file. The line functions only build text;
 * Report alone touches the disk, and it gives up quietly when the file cannot be opened.
 */
#include "main/portable/report.h"

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelta::startup {
namespace {
std::string Bool(bool b) { return b ? "true" : "false"; }
}  // namespace

std::vector<std::string> SelfTestLines(const SelfTestFacts& f) {
  // An unreadable page has an empty digest, which differs from a real one, so its match line says
  // false.
  return {
      "time: " + f.time,
      "exe: " + f.exe,
      "html: " + f.html,
      "html sha256: " + f.htmlSha256,
      "html expected: " + f.htmlExpected,
      "html match: " + Bool(f.htmlSha256 == f.htmlExpected),
      "localappdata: " + f.baseFolder,
  };
}

std::string RuntimeLine(const std::string& version, const std::optional<std::string>& error) {
  if (error) return "webview2 runtime: NOT INSTALLED (" + *error + ")";
  return "webview2 runtime: " + version;
}

std::string StartLine(bool started) { return "webview2 start: " + Bool(started); }

std::string MappingLine(std::optional<bool> mapped) {
  // Tells apart no answer, which names the interface, from a mapping that failed, which prints
  // "false".
  return mapped ? "host mapping: " + Bool(*mapped) : "host mapping: no ICoreWebView2_3";
}

std::string InstallFailedLine(const std::string& error) { return "html: FAILED " + error; }

void Report(const std::filesystem::path& baseFolder, const std::vector<std::string>& lines) {
  std::error_code ec;
  std::filesystem::create_directories(baseFolder, ec);
  const std::filesystem::path path = baseFolder / kReportFileName;
#ifdef _WIN32
  // Appending keeps earlier reports, and binary mode keeps each line feed a single byte.
  std::FILE* f = _wfopen(path.c_str(), L"ab");
#else
  std::FILE* f = std::fopen(path.c_str(), "ab");
#endif
  if (!f) return;
  for (const std::string& line : lines) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
  }
  // The flush must come before the commit, which only covers data already handed to the system.
  std::fflush(f);
#ifdef _WIN32
  _commit(_fileno(f));
#else
  fsync(fileno(f));
#endif
  std::fclose(f);
}

}  // namespace zelta::startup
