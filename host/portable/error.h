#pragma once
// Error values of the host: an English text, optionally with the text of the failure that
// caused it. "No error" is an empty optional.
#include <optional>
#include <string>

namespace zelta {

struct ErrorInfo {
  std::string text;   // the whole message, as logged or shown
  std::string cause;  // text of the underlying failure, when there is one
};

using Error = std::optional<ErrorInfo>;

inline Error MakeError(std::string text, std::string cause = {}) {
  return ErrorInfo{std::move(text), std::move(cause)};
}

}  // namespace zelta
