// Whether the WebView2 runtime is installed, asked with a time limit.
#pragma once

#include <chrono>

namespace zelta::startup {

inline constexpr std::chrono::nanoseconds kRuntimeQueryLimit{12'000'000'000};

// Asks the loader for the installed runtime's version on a worker thread and waits at most
// kRuntimeQueryLimit. True only for a non-empty version that arrived in time; a query still
// running at the limit is abandoned and its answer dropped.
bool RuntimePresent();

}  // namespace zelta::startup
