#include "main/runtime_check.h"

#include <string>

#include "main/portable/answer_within.h"
#include "view/loader/loader.h"

namespace zelta::startup {

bool RuntimePresent() {
  std::optional<std::string> version = AnswerWithin<std::string>(
      [] {
        auto [text, err] = loader::GetInstalledVersion();
        return err ? std::string() : text;
      },
      kRuntimeQueryLimit);
  return version && !version->empty();
}

}  // namespace zelta::startup
