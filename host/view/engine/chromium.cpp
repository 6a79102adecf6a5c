/*
 * Starts the WebView2 engine inside a host window and then forwards calls to it. Embed requests an
 * environment and pumps messages; EnvironmentCompleted asks for the controller, and
 * CreateCoreWebView2ControllerCompleted stores controller and view, registers the event handlers
 * and sets inited, which ends the wait. A failure on the way is left in failure_ for the same loop
 * to pick up. Afterwards page messages go to MessageCallback, and permission requests are answered
 * from globalPermission or permissions. Without a view, Navigate, Init and Eval send nothing, so
 * embedding has to come first.
 */
#include "view/engine/chromium.h"


#include "portable/diag_log.h"
#include "portable/error_texts.h"
#include "view/loader/loader.h"
#include "view/win32/wide.h"

namespace zelta::engine {

namespace {

// Gives every document window.external.invoke(text), which posts the text to the host.
constexpr const char* kExternalInvokeScript =
    "window.external={invoke:s=>window.chrome.webview.postMessage(s)}";

// HRESULT is signed; the error texts take the same bits unsigned, so -2147467260 prints as
// 80004004.
std::uint32_t Code(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

// A string the engine allocated, released with CoTaskMemFree when it goes out of scope.
struct TaskString {
  // Filled through &p as an out parameter, so use each instance for one call: a second would
  // overwrite the first pointer and leak it. CoTaskMemFree accepts null.
  LPWSTR p = nullptr;
  ~TaskString() { CoTaskMemFree(p); }
  std::string Utf8() const { return win32::FromWide(p); }
};

}  // namespace

// The engine is given the addresses of these handler members, and they call back through this, so
// the object must stay in place while the engine can still raise events.
Chromium::Chromium()
    : envCompleted(this),
      controllerCompleted(this),
      webMessageReceived(this),
      permissionRequested(this),
      webResourceRequested(this),
      acceleratorKeyPressed(this),
      navigationCompleted(this) {}

// Blocks until the engine is ready, has failed or the window is closed. kNotEmbedded means the
// request was never accepted and is already logged; kFailed means a later step broke, and its
// error is only returned.
std::pair<Embedding, Error> Chromium::Embed(HWND window) {
  hwnd = window;
  auto [dataPath, pathErr] = win32::ToWide(DataPath);
  if (pathErr) {
    const std::string text = "engine user-data folder: " + pathErr->text;
    diag::Log(text);
    return {Embedding::kNotEmbedded, MakeError(text)};
  }
  auto [hr, err] = loader::CreateCoreWebView2EnvironmentWithOptions(nullptr, dataPath.c_str(),
                                                                    nullptr, &envCompleted);
  // err means the loader could not make the call at all; hr below is the answer of a call that was
  // made.
  if (err) {
    diag::Log(texts::LoaderCallFailed(err->text));
    return {Embedding::kNotEmbedded, err};
  }
  // Stricter than FAILED: a success code other than S_OK also counts as refused.
  if (hr != S_OK) {
    const std::string text = texts::EnvironmentRequestRefused(Code(hr));
    diag::Log(text);
    return {Embedding::kNotEmbedded, MakeError(text)};
  }
  MSG msg;
  // The completion handlers run on this thread while messages are dispatched, so both conditions
  // are read again after each message.
  while (inited.load() == 0 && !failure_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // The window was closed before the engine was ready: there is no view to set up.
    if (got == 0) return {Embedding::kClosed, std::nullopt};
    // GetMessageW returns -1 on an error, which a plain truth test would take for a message.
    if (got == -1)
      return {Embedding::kFailed, MakeError("GetMessage failed: " + win32::SystemErrorText(GetLastError()))};
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (failure_) return {Embedding::kFailed, failure_};
  // Has to wait until the view exists, since Init drops the script without one.
  Init(kExternalInvokeScript);
  return {Embedding::kReady, std::nullopt};
}

void Chromium::Close() {
  // The controller is stored only together with webview and after environment, so this one test
  // covers all three. It also makes a second Close harmless.
  if (!controller) return;
  // view3_ holds a reference of its own from QueryInterface, separate from the one in webview.
  if (view3_) view3_->Release();
  view3_ = nullptr;
  controller->Close();
  webview->Release();
  webview = nullptr;
  controller->Release();
  controller = nullptr;
  environment->Release();
  environment = nullptr;
}

void Chromium::Navigate(const std::string& url) {
  auto [wide, err] = win32::ToWide(url);
  if (err) return diag::Log("Navigate: " + err->text);
  if (webview) webview->Navigate(wide.c_str());
}

void Chromium::Init(const std::string& script) {
  auto [wide, err] = win32::ToWide(script);
  if (err) return diag::Log("AddScriptToExecuteOnDocumentCreated: " + err->text);
  if (webview) webview->AddScriptToExecuteOnDocumentCreated(wide.c_str(), nullptr);
}

// Returns a conversion error to the caller where Navigate and Init log it. nullopt says only that
// the text converted: the script's result is not collected, and without a view nothing runs.
Error Chromium::Eval(const std::string& script) {
  auto [wide, err] = win32::ToWide(script);
  if (err) return err;
  if (webview) webview->ExecuteScript(wide.c_str(), nullptr);
  return std::nullopt;
}

void Chromium::Resize() {
  if (!controller) return;
  RECT bounds{};
  GetClientRect(hwnd, &bounds);
  controller->put_Bounds(bounds);
}

void Chromium::Focus() {
  if (controller) {
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  } else {
    // Remembered until the controller arrives; its completion handler then calls Focus again.
    focusOnInit = true;
  }
}

void Chromium::NotifyParentWindowPositionChanged() {
  if (controller) controller->NotifyParentWindowPositionChanged();
}

// On success the settings pointer carries a reference that belongs to the caller.
std::pair<ICoreWebView2Settings*, Error> Chromium::GetSettings() {
  if (!webview) return {nullptr, MakeError("the engine view does not exist")};
  ICoreWebView2Settings* settings = nullptr;
  const HRESULT hr = webview->get_Settings(&settings);
  if (FAILED(hr) || !settings)
    return {nullptr, MakeError(texts::EngineCallFailed("ICoreWebView2::get_Settings", Code(hr)))};
  return {settings, std::nullopt};
}

Error Chromium::PutAreDefaultContextMenusEnabled(ICoreWebView2Settings* settings, bool enabled) {
  const HRESULT hr = settings->put_AreDefaultContextMenusEnabled(enabled ? TRUE : FALSE);
  if (FAILED(hr)) return MakeError(texts::EngineCallFailed("put_AreDefaultContextMenusEnabled", Code(hr)));
  return std::nullopt;
}

Error Chromium::PutAreDevToolsEnabled(ICoreWebView2Settings* settings, bool enabled) {
  const HRESULT hr = settings->put_AreDevToolsEnabled(enabled ? TRUE : FALSE);
  if (FAILED(hr)) return MakeError(texts::EngineCallFailed("put_AreDevToolsEnabled", Code(hr)));
  return std::nullopt;
}

// The pointer is cached and released by Close, so callers must not release it. A failed query is
// not cached, and the next call asks again.
ICoreWebView2_3* Chromium::GetICoreWebView2_3() {
  if (view3_ || !webview) return view3_;
  void* view3 = nullptr;
  if (FAILED(webview->QueryInterface(IID_ICoreWebView2_3, &view3))) return nullptr;
  view3_ = static_cast<ICoreWebView2_3*>(view3);
  return view3_;
}

// view is used unchecked; test the result of GetICoreWebView2_3 for null before passing it here.
Error Chromium::SetVirtualHostNameToFolderMapping(ICoreWebView2_3* view, const std::string& hostName,
                                                  const std::string& folderPath,
                                                  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) {
  auto [host, hostErr] = win32::ToWide(hostName);
  if (hostErr) return hostErr;
  auto [folder, folderErr] = win32::ToWide(folderPath);
  if (folderErr) return folderErr;
  const HRESULT hr = view->SetVirtualHostNameToFolderMapping(host.c_str(), folder.c_str(), accessKind);
  if (FAILED(hr)) return MakeError(texts::EngineCallFailed("SetVirtualHostNameToFolderMapping", Code(hr)));
  return std::nullopt;
}

// A failure while starting ends Embed's wait; the caller decides what follows.
HRESULT Chromium::EnvironmentCompleted(HRESULT result, ICoreWebView2Environment* env) {
  if (FAILED(result) || !env) {
    // A success code with a null object would print as 00000000, so E_POINTER stands in and the
    // text ends in 80004003.
    failure_ = MakeError(texts::EnvironmentFailed(Code(FAILED(result) ? result : E_POINTER)));
    return S_OK;
  }
  // The callback only lends env; this reference keeps it alive until Close.
  env->AddRef();
  environment = env;
  // A refused request would leave Embed waiting for a controller that never comes.
  const HRESULT hr = env->CreateCoreWebView2Controller(hwnd, &controllerCompleted);
  if (FAILED(hr)) failure_ = MakeError(texts::ControllerFailed(Code(hr)));
  return S_OK;
}

HRESULT Chromium::CreateCoreWebView2ControllerCompleted(HRESULT result, ICoreWebView2Controller* ctrl) {
  if (FAILED(result) || !ctrl) {
    failure_ = MakeError(texts::ControllerFailed(Code(FAILED(result) ? result : E_POINTER)));
    return S_OK;
  }
  ICoreWebView2* view = nullptr;
  const HRESULT hr = ctrl->get_CoreWebView2(&view);  // handed over with a reference of its own
  if (FAILED(hr) || !view) {
    failure_ = MakeError(texts::ControllerFailed(Code(FAILED(hr) ? hr : E_POINTER)));
    return S_OK;
  }
  // ctrl is lent like env and needs its own reference, while view already has one.
  ctrl->AddRef();
  controller = ctrl;
  webview = view;

  // Each registration overwrites the token, so it cannot be used to remove the earlier handlers.
  EventRegistrationToken token;
  webview->add_WebMessageReceived(&webMessageReceived, &token);
  webview->add_PermissionRequested(&permissionRequested, &token);
  webview->add_WebResourceRequested(&webResourceRequested, &token);
  webview->add_NavigationCompleted(&navigationCompleted, &token);
  controller->add_AcceleratorKeyPressed(&acceleratorKeyPressed, &token);

  // Set after the fields and handlers are in place, because Embed takes it as the sign that the
  // view can be used.
  inited.store(1);
  if (focusOnInit) Focus();
  return S_OK;
}

bool Chromium::FromAppOrigin(const std::wstring& address) const {
  const std::string text = win32::FromWide(address.c_str());
  for (const auto& origin : appOrigins)
    if (!origin.empty() && text.compare(0, origin.size(), origin) == 0) return true;
  return false;
}

HRESULT Chromium::MessageReceived(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
  TaskString source;
  args->get_Source(&source.p);
  if (!FromAppOrigin(source.p ? source.p : L"")) return S_OK;
  TaskString message;
  const HRESULT hr = args->TryGetWebMessageAsString(&message.p);
  // A message that is not a string makes the call fail; the callback still runs, with empty text.
  const std::string text = SUCCEEDED(hr) ? message.Utf8() : std::string();
  if (MessageCallback) MessageCallback(text);
  return S_OK;
}

HRESULT Chromium::PermissionRequested(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
  TaskString uri;
  args->get_Uri(&uri.p);
  // Returning without put_State leaves the decision to the engine's own handling.
  if (!FromAppOrigin(uri.p ? uri.p : L"")) return S_OK;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  // globalPermission wins over the entry for the kind; with neither, DEFAULT is sent. If it is
  // ALLOW, a kind listed as denied in permissions is still allowed.
  if (globalPermission) {
    state = *globalPermission;
  } else if (auto it = permissions.find(kind); it != permissions.end()) {
    state = it->second;
  }
  args->put_State(state);
  return S_OK;
}

// No hooks are installed for these three events.
HRESULT Chromium::WebResourceRequested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*) {
  return S_OK;
}
HRESULT Chromium::NavigationCompleted(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
  return S_OK;
}
HRESULT Chromium::AcceleratorKeyPressed(ICoreWebView2Controller*,
                                        ICoreWebView2AcceleratorKeyPressedEventArgs*) {
  return S_OK;
}

}  // namespace zelta::engine
