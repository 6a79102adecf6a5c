/*
 * Recognises open requests and judges addresses by their scheme. The two functions do not call
 * each other, so a caller that opens an address has to ask both.
 */
#include "portable/open_request.h"

namespace zelta {

std::optional<std::string_view> OpenRequestAddress(std::string_view text) {
  constexpr std::string_view kPrefix = "open:";
  if (text.size() < kPrefix.size() || text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  // The result is a view into text and lives no longer than it.
  return text.substr(kPrefix.size());
}

bool IsOpenableAddress(std::string_view address) {
  static constexpr std::string_view kSchemes[] = {"http:", "https:", "mailto:"};
  for (std::string_view scheme : kSchemes) {
    if (address.size() < scheme.size()) continue;
    bool same = true;
    for (size_t i = 0; i < scheme.size() && same; ++i) {
      char c = address[i];
      // Only ASCII letters are lowered, whatever the locale: "HTTPS:" matches "https:".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace zelta
