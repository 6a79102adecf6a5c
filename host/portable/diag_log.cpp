/*
 * Writes time-stamped lines to standard error. Log takes the local time, has FormatLine build the
 * complete line, then writes and flushes it under one mutex, so lines from several threads do not
 * mix; Fatal logs the same way and then ends the process.
 */
#include "portable/diag_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zelta::diag {

std::string FormatLine(const std::tm& t, std::string_view text) {
  char stamp[80];
  // tm counts years from 1900 and months from 0: tm_year 106 and tm_mon 0 print as 2006/01.
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = stamp;
  line += text;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

namespace {
// The mutex is made on first use, so Log also works while other files' static objects are being
// set up.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

void Log(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  const std::string line = FormatLine(local, text);
  std::lock_guard lock(LogMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Fatal(std::string_view text) {
  Log(text);
  // _Exit runs no destructors or exit handlers and need not flush streams, so all open output
  // streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace zelta::diag
