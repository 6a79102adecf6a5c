#pragma once
// The host window object: one top-level window with its engine instance, the window
// procedure, the message loop and the dispatch queue that hands work to the window's thread.
#include <windows.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portable/error.h"
#include "view/engine/chromium.h"

namespace zelta::view {

// The class of the application window (other programs find the window by it).
inline constexpr wchar_t kWindowClass[] = L"webview";

struct WebViewOptions {
  bool debug = false;       // engine debugging aids
  std::string dataPath;     // engine user-data folder (UTF-8)
  bool autofocus = true;    // focus the engine whenever the window is activated
  std::string title;        // window title (UTF-8)
  int width = 0;            // physical pixels
  int height = 0;
  bool center = true;       // centre on the primary screen
};

// A native function callable from the page: takes the call's arguments as raw JSON texts and
// returns its result as JSON text, or an error whose text rejects the call.
using Binding =
    std::function<std::pair<std::string, Error>(const std::vector<std::string>& paramsJson)>;

class webview {
 public:
  // Builds the window and embeds its engine; null when the engine could not be embedded.
  // The object is meant to live until the process ends.
  static webview* NewWithOptions(const WebViewOptions& options);

  HWND Window() const { return hwnd; }
  engine::Chromium* Chromium() { return &browser; }
  void Navigate(const std::string& url) { browser.Navigate(url); }
  void Init(const std::string& script) { browser.Init(script); }
  void Eval(const std::string& script) { browser.Eval(script); }
  // Queues f to run on the window's thread; callable from any thread.
  void Dispatch(std::function<void()> f);
  // Runs the message loop on the calling thread until the quit message.
  void Run();
  // Posts WM_CLOSE to the window.
  void Destroy();

  // The window's message handler: reads a binding call and queues its reply.
  void msgcb(const std::string& message);

  HWND hwnd = nullptr;
  DWORD mainthread = 0;
  engine::Chromium browser;
  bool autofocus = false;
  std::mutex m;
  std::map<std::string, Binding> bindings;
  std::list<std::function<void()>> dispatchq;

 private:
  webview() = default;
  bool CreateWindowAndEmbed(const WebViewOptions& options);
  void ApplySettings(const WebViewOptions& options);
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

}  // namespace zelta::view
