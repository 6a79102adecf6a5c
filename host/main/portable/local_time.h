// The local time as RFC 3339 prints it without fractions of a second.
#pragma once

#include <ctime>
#include <string>

namespace zelta::startup {

// `local` is the broken-down local time and `offsetSeconds` its distance east of UTC; an offset
// of zero prints as "Z", any other as a sign with hours:minutes.
std::string FormatRfc3339(const std::tm& local, long offsetSeconds);

// The current local time of this machine in that form.
std::string NowRfc3339();

}  // namespace zelta::startup
