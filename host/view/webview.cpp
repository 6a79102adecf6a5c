#include "view/webview.h"

#include <shared_mutex>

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
const UiThreadApartment uiThreadApartment;

// Window handle -> window object, for the window procedure.
std::shared_mutex& ContextLock() {
  static std::shared_mutex lock;
  return lock;
}
std::map<HWND, webview*>& Contexts() {
  static std::map<HWND, webview*> contexts;
  return contexts;
}

webview* FindContext(HWND hwnd) {
  std::shared_lock lock(ContextLock());
  auto it = Contexts().find(hwnd);
  return it == Contexts().end() ? nullptr : it->second;
}

}  // namespace

webview* webview::NewWithOptions(const WebViewOptions& options) {
  auto* w = new webview();
  w->autofocus = options.autofocus;
  w->browser.MessageCallback = [w](const std::string& message) { w->msgcb(message); };
  w->browser.DataPath = options.dataPath;
  w->browser.permissions[COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ] =
      COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  w->mainthread = GetCurrentThreadId();
  if (!w->CreateWindowAndEmbed(options)) return nullptr;  // the shown window stays until exit
  w->ApplySettings(options);
  return w;
}

bool webview::CreateWindowAndEmbed(const WebViewOptions& options) {
  HINSTANCE module = nullptr;
  GetModuleHandleExW(0, nullptr, &module);
  const auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), 0));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.style = 0;
  wc.lpfnWndProc = &webview::WndProc;
  wc.hInstance = module;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);

  Point at{static_cast<int>(CW_USEDEFAULT), static_cast<int>(CW_USEDEFAULT)};
  if (options.center)
    at = CenteredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), options.width,
                        options.height);
  auto [title, titleErr] = win32::ToWide(options.title);
  if (titleErr) diag::Log("window title: " + titleErr->text);
  hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, at.x, at.y,
                         options.width, options.height, nullptr, nullptr, module, nullptr);
  {
    std::unique_lock lock(ContextLock());
    Contexts()[hwnd] = this;
  }
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetFocus(hwnd);
  if (!browser.Embed(hwnd)) return false;
  browser.Resize();
  return true;
}

void webview::ApplySettings(const WebViewOptions& options) {
  auto [settings, err] = browser.GetSettings();
  if (err) diag::Fatal(err->text);
  if (auto e = engine::Chromium::PutAreDefaultContextMenusEnabled(settings, false)) diag::Fatal(e->text);
  if (auto e = engine::Chromium::PutAreDevToolsEnabled(settings, options.debug)) diag::Fatal(e->text);
}

LRESULT CALLBACK webview::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  webview* w = FindContext(hwnd);
  if (!w) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_MOVE:
    case WM_MOVING:
      w->browser.NotifyParentWindowPositionChanged();
      return 0;
    case WM_SIZE:
      w->browser.Resize();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && w->autofocus) w->browser.Focus();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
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

void webview::Dispatch(std::function<void()> f) {
  {
    std::lock_guard lock(m);
    dispatchq.push_back(std::move(f));
  }
  PostThreadMessageW(mainthread, WM_APP, 0, 0);
}

void webview::Run() {
  MSG msg;
  for (;;) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return;  // WM_QUIT (or a failed wait)
    if (msg.message == WM_APP) {
      std::list<std::function<void()>> batch;
      {
        std::lock_guard lock(m);
        batch.swap(dispatchq);
      }
      for (auto& f : batch) f();
    }
    if (IsDialogMessageW(GetAncestor(msg.hwnd, GA_ROOT), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void webview::Destroy() { PostMessageW(hwnd, WM_CLOSE, 0, 0); }

void webview::msgcb(const std::string& message) {
  auto [call, err] = ParseRpcCall(message);
  if (err) {
    diag::Log(texts::InvalidRpcMessage(err->text));
    return;
  }
  Binding binding;
  {
    std::lock_guard lock(m);
    if (auto it = bindings.find(call.method); it != bindings.end()) binding = it->second;
  }
  std::string script;
  if (!binding) {
    script = RpcResolveScript(call.id, "null");
  } else if (auto [result, callErr] = binding(call.params); callErr) {
    script = RpcRejectScript(call.id, callErr->text);
  } else {
    script = RpcResolveScript(call.id, result.empty() ? "null" : result);
  }
  Dispatch([this, script = std::move(script)] { Eval(script); });
}

}  // namespace zelta::view
