#pragma once
// Open requests of the page: "open:" (exactly this case) followed by the address to open.
#include <optional>
#include <string_view>

namespace zelta {

// The address of an open request (possibly empty), or nothing when text is not one.
std::optional<std::string_view> OpenRequestAddress(std::string_view text);

// Whether the shell may open address: only web and mail addresses (http:, https:, mailto:,
// scheme letters in any case). Anything else, such as a program path, a file or a network
// share, would let the page start programs on the machine.
bool IsOpenableAddress(std::string_view address);

}  // namespace zelta
