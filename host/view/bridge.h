#pragma once
// The page-to-host message bridge of the application window: "open:" requests are opened with
// the system's default handler, everything else goes on to the window's message handler.
#include <functional>
#include <string>

namespace zelta::view {

// Start-up script of the application window: window.open posts "open:" + its first argument.
inline constexpr const char* kOpenRequestScript =
    "(function(){window.open=function(u){try{window.chrome.webview.postMessage('open:'+String(u))}"
    "catch(e){};return null;};})();";

// Opens an address (UTF-8) with the shell's "open" verb; the result is ignored.
void OpenWithShell(const std::string& address);

// The open-request hook, to be set as the engine instance's MessageCallback; texts that are
// not open requests are handed unchanged to next (normally the window's msgcb).
std::function<void(const std::string&)> OpenRequestHook(
    std::function<void(const std::string&)> next);

}  // namespace zelta::view
