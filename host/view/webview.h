#pragma once
// The host window object: one top-level window with its engine instance, the window
// procedure, the message loop and the dispatch queue that hands work to the window's thread.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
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

// A handler of the page's messages, and a hook that puts itself in front of one.
using MessageHandler = std::function<void(const std::string&)>;
using MessageHook = std::function<MessageHandler(MessageHandler next)>;

class webview;

// What NewWithOptions gave: the window when its engine is ready (outcome kReady), else why
// there is none (see engine::Embedding; for kNotEmbedded and kFailed, error says why).
struct Opened {
  webview* window = nullptr;
  engine::Embedding outcome = engine::Embedding::kReady;
  Error error;
};

class webview {
 public:
  // Builds the window and embeds its engine. The object is meant to live until the process
  // ends; a window left without an engine stays shown until then.
  static Opened NewWithOptions(const WebViewOptions& options);
  ~webview();

  HWND Window() const;
  engine::Chromium* Chromium();
  void Navigate(const std::string& url);
  void Init(const std::string& script);
  // The script must be UTF-8; otherwise nothing runs and the conversion error comes back.
  Error Eval(const std::string& script);
  // Queues f to run on the window's thread; callable from any thread.
  void Dispatch(std::function<void()> f);
  // Runs the message loop on the calling thread until the quit message, or until the system
  // fails to deliver messages.
  void Run();
  // Posts WM_CLOSE to the window.
  void Destroy();

  // Makes a native function callable from the page under the method name.
  void Bind(const std::string& method, Binding binding);
  // Puts a hook in front of the window's message handler (the bindings' call reader); the
  // hook receives the handler in place, to hand on what it does not take.
  void HookMessages(const MessageHook& hook);
  // Work queued by Dispatch that the loop has not yet taken.
  std::size_t QueuedWork() const;

 private:
  struct State;
  webview();
  std::unique_ptr<State> state_;
};

}  // namespace zelta::view
