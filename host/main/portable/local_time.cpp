/*
 * Prints a local time with its distance from UTC, which is found by reading the local fields back
 * as if they were UTC.
 */
#include "main/portable/local_time.h"

#include <cstdio>
#include <cstdlib>

namespace zelta::startup {

std::string FormatRfc3339(const std::tm& local, long offsetSeconds) {
  char text[40];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
  std::string out(text, n > 0 ? std::size_t(n) : 0);
  // Cut to whole minutes: -19800 seconds become -330, printed as "-05:30".
  long minutes = offsetSeconds / 60;
  if (minutes == 0) return out + "Z";
  char sign = minutes < 0 ? '-' : '+';
  minutes = std::labs(minutes);
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return out + text;
}

std::string NowRfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
  // The conversion may change its argument, so it works on a copy.
  std::tm copy = local;
  // Three hours east of UTC, the copy reads 10800 seconds later than now.
  long offset = long(_mkgmtime(&copy) - now);
#else
  localtime_r(&now, &local);
  std::tm copy = local;
  long offset = long(timegm(&copy) - now);
#endif
  return FormatRfc3339(local, offset);
}

}  // namespace zelta::startup
