/*
 * Runs two loader calls on AnswerWithin's worker and folds the outcome into one RuntimeCheck:
 * present for a non-empty version, otherwise a technical line saying what went wrong.
 */
#include "main/runtime_check.h"

#include <string>

#include "main/portable/answer_within.h"
#include "view/loader/loader.h"

namespace zelta::startup {

RuntimeCheck CheckRuntime() {
  std::optional<RuntimeCheck> answer = AnswerWithin<RuntimeCheck>(
      [] {
        // Asked first so that an unreachable loader gets its own failure kind; the later failures
        // keep the default kRuntimeMissing.
        if (Error unreachable = loader::ReachLibrary())
          return RuntimeCheck{.failure = StartFailure::kLoaderMissing, .technical = unreachable->text};
        auto [text, err] = loader::GetInstalledVersion();
        if (err) return RuntimeCheck{.technical = err->text};
        if (text.empty()) return RuntimeCheck{.technical = RuntimeNotInstalledLine()};
        return RuntimeCheck{.present = true};
      },
      kRuntimeQueryLimit);
  if (!answer) {
    // The limit is held in nanoseconds and the message takes whole seconds: 12'000'000'000 ns
    // becomes 12.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kRuntimeQueryLimit).count();
    return {.technical = RuntimeQueryTimedOutLine(static_cast<int>(seconds))};
  }
  return *answer;
}

}  // namespace zelta::startup
