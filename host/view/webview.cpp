/*
 * Hosts a WebView2 page in a native window and lets the page call native functions. A page message
 * reaches State::ReadCall, which copies the binding out under the lock, runs it and queues a reply
 * script; Run takes the queue on the window's thread and evaluates the script there.
 * NewWithOptions must therefore be called on the thread that will call Run, since that thread's id
 * is where Dispatch posts its wake-ups. The mutex covers the bindings and the queue, not the
 * engine object.
 */
#include "view/webview.h"

#include <list>
#include <map>
#include <mutex>

#include "portable/diag_log.h"
#include "portable/error_texts.h"
#include "portable/placement.h"
#include "portable/rpc_call.h"
#include "view/win32/wide.h"

namespace zelta::view {

namespace {

// The process's main thread is the UI thread: COM is set up on it as a single-threaded
// apartment before the host's own start-up code runs.
struct UiThreadApartment {
  UiThreadApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) diag::Log(texts::CoInitializeFailed(static_cast<std::uint32_t>(hr)));
  }
};
// Nothing reads this object: its constructor is its whole use, so dropping it as unused drops the
// COM set-up. Its order against namespace-scope objects in other source files is not fixed.
const UiThreadApartment uiThreadApartment;

}  // namespace

// Everything the window object keeps; the window carries a pointer to it (GWLP_USERDATA).
struct webview::State {
  HWND hwnd = nullptr;
  DWORD mainthread = 0;
  engine::Chromium browser;
  bool autofocus = false;
  mutable std::mutex m;  // guards bindings and dispatchq
  std::map<std::string, Binding> bindings;
  std::list<std::function<void()>> dispatchq;

  void Dispatch(std::function<void()> f) {
    {
      std::lock_guard lock(m);
      dispatchq.push_back(std::move(f));
    }
    // Posted after the push, so the loop finds the work when it wakes. The message carries no
    // data: if three pushes precede the first wake-up, one batch runs all three and the two later
    // messages find an empty list.
    PostThreadMessageW(mainthread, WM_APP, 0, 0);
  }

  // The window's message handler: reads a binding call and queues its reply.
  void ReadCall(const std::string& message) {
    auto [call, err] = ParseRpcCall(message);
    if (err) {
      diag::Log(texts::InvalidRpcMessage(err->text));
      return;
    }
    // The binding is copied under the lock and called after its release. The mutex is not
    // recursive, so a binding that itself calls Bind, Dispatch or QueuedWork would otherwise
    // deadlock.
    Binding binding;
    {
      std::lock_guard lock(m);
      if (auto it = bindings.find(call.method); it != bindings.end()) binding = it->second;
    }
    std::string script;
    // An unknown method leaves the function empty; the page's call is then resolved with null, not
    // rejected.
    if (!binding) {
      script = RpcResolveScript(call.id, "null");
    } else if (auto [result, callErr] = binding(call.params); callErr) {
      script = RpcRejectScript(call.id, callErr->text);
    } else {
      // An empty string is not JSON text, so a binding without a result replies null.
      script = RpcResolveScript(call.id, result.empty() ? "null" : result);
    }
    // A reply that is not UTF-8 cannot be run: the call is rejected with the reason instead.
    Dispatch([this, id = call.id, script = std::move(script)] {
      if (Error e = browser.Eval(script)) browser.Eval(RpcRejectScript(id, e->text));
    });
  }

  bool CreateWindowAndEmbed(const WebViewOptions& options, Opened& opened);
  Error ApplySettings(const WebViewOptions& options);
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

webview::webview() : state_(std::make_unique<State>()) {}
// Defaulted here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
webview::~webview() = default;

// On failure the object is deliberately not deleted: the shown window still holds a pointer to its
// State, and WndProc would follow it after the memory was gone.
Opened webview::NewWithOptions(const WebViewOptions& options) {
  auto* w = new webview();
  State& s = *w->state_;
  s.autofocus = options.autofocus;
  s.browser.MessageCallback = [&s](const std::string& message) { s.ReadCall(message); };
  s.browser.DataPath = options.dataPath;
  s.browser.permissions[COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ] = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  s.mainthread = GetCurrentThreadId();
  Opened opened;
  if (!s.CreateWindowAndEmbed(options, opened)) return opened;  // the shown window stays until exit
  if (Error e = s.ApplySettings(options)) return {.outcome = engine::Embedding::kFailed, .error = e};
  opened.window = w;
  return opened;
}

bool webview::State::CreateWindowAndEmbed(const WebViewOptions& options, Opened& opened) {
  HINSTANCE module = nullptr;
  GetModuleHandleExW(0, nullptr, &module);
  const auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), 0));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.style = 0;
  wc.lpfnWndProc = &State::WndProc;
  wc.hInstance = module;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.lpszClassName = kWindowClass;
  // The result is ignored: with the class already registered this call fails, and creation uses
  // the existing class, which has the same procedure.
  RegisterClassExW(&wc);

  Point at{static_cast<int>(CW_USEDEFAULT), static_cast<int>(CW_USEDEFAULT)};
  if (options.center)
    at = CenteredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), options.width,
                        options.height);
  auto [title, titleErr] = win32::ToWide(options.title);
  if (titleErr) diag::Log("window title: " + titleErr->text);
  hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, at.x, at.y,
                         options.width, options.height, nullptr, nullptr, module, nullptr);
  // From here the window procedure finds this state; messages of the creation itself went to
  // the default procedure.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Showing and focusing send messages at once, so WndProc can call Resize and Focus on the
  // browser before Embed has run.
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetFocus(hwnd);
  auto [embedding, err] = browser.Embed(hwnd);
  if (embedding != engine::Embedding::kReady) {
    opened = {.outcome = embedding, .error = err};
    return false;
  }
  browser.Resize();
  return true;
}

Error webview::State::ApplySettings(const WebViewOptions& options) {
  auto [settings, err] = browser.GetSettings();
  if (err) return err;
  Error e = engine::Chromium::PutAreDefaultContextMenusEnabled(settings, false);
  if (!e) e = engine::Chromium::PutAreDevToolsEnabled(settings, options.debug);
  // Reached whether or not a setting failed, so the reference from GetSettings is given back on
  // both paths; e keeps the first error.
  settings->Release();
  return e;
}

LRESULT CALLBACK webview::State::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // WM_NCCREATE must get the default answer, as returning 0 to it would abort the creation.
  if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_MOVE:
    case WM_MOVING:
      s->browser.NotifyParentWindowPositionChanged();
      return 0;
    case WM_SIZE:
      s->browser.Resize();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && s->autofocus) s->browser.Focus();
      return 0;
    case WM_CLOSE:
      // Sends WM_DESTROY before returning, so the engine is closed and the quit message posted
      // inside this call.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // The engine goes with its window; no engine call is under way while it is destroyed.
      s->browser.Close();
      PostQuitMessage(0);
      return 0;
    case WM_GETMINMAXINFO:
      return 0;
    case WM_NCLBUTTONDOWN:
      SetFocus(hwnd);
      return DefWindowProcW(hwnd, msg, wp, lp);
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

HWND webview::Window() const { return state_->hwnd; }
engine::Chromium* webview::Chromium() { return &state_->browser; }
// Navigate, Init and Eval reach the engine on the calling thread. WebView2 objects belong to the
// thread that created them, so other threads go through Dispatch.
void webview::Navigate(const std::string& url) { state_->browser.Navigate(url); }
void webview::Init(const std::string& script) { state_->browser.Init(script); }
Error webview::Eval(const std::string& script) { return state_->browser.Eval(script); }
void webview::Dispatch(std::function<void()> f) { state_->Dispatch(std::move(f)); }
void webview::Destroy() { PostMessageW(state_->hwnd, WM_CLOSE, 0, 0); }

void webview::Run() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return;  // WM_QUIT
    // The error value -1 is nonzero, so testing for zero alone would treat a failed call as a
    // message.
    if (got == -1) return diag::Log("GetMessage failed: " + win32::SystemErrorText(GetLastError()));
    if (msg.message == WM_APP) {
      std::list<std::function<void()>> batch;
      {
        std::lock_guard lock(state_->m);
        // Taking the whole list at once lets the functions run unlocked. Work they queue lands in
        // the emptied list and waits for its own WM_APP.
        batch.swap(state_->dispatchq);
      }
      for (auto& f : batch) f();
    }
    if (IsDialogMessageW(GetAncestor(msg.hwnd, GA_ROOT), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void webview::Bind(const std::string& method, Binding binding) {
  std::lock_guard lock(state_->m);
  state_->bindings[method] = std::move(binding);
}

void webview::HookMessages(const MessageHook& hook) {
  // Later hooks run first: after hooking A and then B, a message meets B, then A, then ReadCall,
  // as long as each hands it on.
  state_->browser.MessageCallback = hook(std::move(state_->browser.MessageCallback));
}

std::size_t webview::QueuedWork() const {
  std::lock_guard lock(state_->m);
  // A batch already taken is not counted: with three functions swapped out and still running, this
  // gives 0.
  return state_->dispatchq.size();
}

}  // namespace zelta::view
