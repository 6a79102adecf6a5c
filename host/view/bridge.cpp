/*
 * Splits page messages in two: open requests end here, handed to the shell or logged as refused,
 * and other texts pass to the next handler. A request with an empty address is refused, not passed
 * on.
 */
#include "view/bridge.h"

#include <windows.h>
#include <shellapi.h>

#include "portable/diag_log.h"
#include "portable/open_request.h"
#include "view/win32/wide.h"

namespace zelta::view {

void OpenWithShell(const std::string& address) {
  auto [wide, err] = win32::ToWide(address);
  if (err) return diag::Log("open request: " + err->text);
  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::function<void(const std::string&)> OpenRequestHook(std::function<void(const std::string&)> next) {
  return [next = std::move(next)](const std::string& text) {
    if (auto address = OpenRequestAddress(text)) {
      if (IsOpenableAddress(*address)) return OpenWithShell(std::string(*address));
      return diag::Log("open request refused (not a web or mail address): " + std::string(*address));
    }
    // Without a next handler the text is dropped.
    if (next) next(text);
  };
}

}  // namespace zelta::view
