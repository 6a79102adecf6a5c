// Whether the WebView2 runtime is installed, asked with a time limit.
#pragma once

#include <chrono>
#include <string>

#include "main/portable/texts.h"

namespace zelta::startup {

inline constexpr std::chrono::nanoseconds kRuntimeQueryLimit{12'000'000'000};

// What the runtime check found; when the runtime is not there, why, with the line for support.
struct RuntimeCheck {
  bool present = false;
  StartFailure failure = StartFailure::kRuntimeMissing;
  std::string technical;
};

// Asks the loader for the installed runtime's version on a worker thread and waits at most
// kRuntimeQueryLimit. Present only for a non-empty version that arrived in time; a query still
// running at the limit is abandoned and its answer dropped.
RuntimeCheck CheckRuntime();

}  // namespace zelta::startup
