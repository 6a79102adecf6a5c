#pragma once
// The diagnostic log: the standard error stream, one line per entry, prefixed with the local
// date and time ("2006/01/02 15:04:05 text"). A fatal entry ends the process with status 1.
#include <ctime>
#include <string>
#include <string_view>

namespace zelta::diag {

std::string FormatLine(const std::tm& localTime, std::string_view text);

void Log(std::string_view text);
[[noreturn]] void Fatal(std::string_view text);

}  // namespace zelta::diag
