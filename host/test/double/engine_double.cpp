// A scripted stand-in for WebView2Loader.dll and the engine behind it (see README.md).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "view/win32/webview2.h"
#include "view/win32/wide.h"

namespace {

// Set by DllMain on attach, before Postbox needs it to register its window class and create the
// window.
HINSTANCE g_self = nullptr;

// Gives an empty string for a variable that is unset, empty or too long; in the last case the call
// returns the size needed, which is 4096 or more.
std::wstring Env(const wchar_t* name) {
  wchar_t buf[4096];
  const DWORD n = GetEnvironmentVariableW(name, buf, 4096);
  return n && n < 4096 ? std::wstring(buf, n) : std::wstring();
}

// Does nothing unless ZELTA_DOUBLE_LOG names a file. The file is opened and closed for each line,
// so a line is there once the call returns, and the sharing flags let a test read the file
// meanwhile.
void Log(const std::string& line) {
  const std::wstring path = Env(L"ZELTA_DOUBLE_LOG");
  if (path.empty()) return;
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  // Line and line feed go out in a single write, which append access places at the end of the
  // file.
  const std::string text = line + "\n";
  DWORD written;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

std::string W(const wchar_t* s) { return zelta::win32::FromWide(s); }

// The memory comes from the COM task allocator because the receiver of such a string frees it with
// CoTaskMemFree. The extra character is the terminator.
LPWSTR TaskCopy(const std::string& utf8) {
  auto [w, err] = zelta::win32::ToWide(utf8);
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return p;
}

// ---- the script -------------------------------------------------------------------------

struct Event {
  std::string kind;    // "message" or "permission"
  std::string source;  // document address
  std::string format;  // message: "string" or "json"; permission: the kind number
  // The rest of the script line with its spaces; empty for a permission.
  std::string payload;
};

// The defaults describe an engine where each step succeeds at once and no event follows
// navigation; a script line changes one value.
struct Script {
  std::string version = "120.0.2210.91";
  bool versionNull = false;
  // versionResult and createResult are returned by the exported functions themselves, whereas
  // environmentResult reaches the host later, through its completion handler.
  HRESULT versionResult = S_OK, createResult = S_OK, environmentResult = S_OK;
  // The same split: the request result is returned at once, and controllerResult goes to the
  // handler. settingsResult is what get_Settings returns.
  HRESULT controllerRequestResult = S_OK, controllerResult = S_OK, settingsResult = S_OK;
  HRESULT putDevToolsResult = S_OK, putContextMenusResult = S_OK, mappingResult = S_OK;
  // Milliseconds until the environment handler is called; zero still means later, through the
  // message loop.
  DWORD environmentDelay = 0;
  // Makes the view deny ICoreWebView2_3, like an engine without that interface.
  bool noView3 = false;
  std::vector<Event> onNavigate;
};

// Reads the code as hexadecimal, with or without 0x: "80004005" becomes E_FAIL. Text that does not
// begin with a number makes std::stoul throw.
HRESULT Hex(const std::string& s) { return static_cast<HRESULT>(std::stoul(s, nullptr, 16)); }

// The script is read on the first call and kept for the life of the module, so the variable and
// the file must be in place before the host's first call into the engine; later changes have no
// effect.
const Script& TheScript() {
  static const Script script = [] {
    Script s;
    const std::wstring path = Env(L"ZELTA_DOUBLE_SCRIPT");
    if (path.empty()) return s;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without a variable or a readable file the defaults stand.
    if (f == INVALID_HANDLE_VALUE) return s;
    std::string text;
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
    CloseHandle(f);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // For a last line without a line feed this lands past the end of the text and ends the loop.
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Splits off the first `count` words; the rest of the line is the last field.
      auto words = [&line](int count) {
        std::vector<std::string> out;
        size_t at = 0;
        // For a count of 1, "no-view3" still gives two fields, the second empty, so the value
        // below can be read for keys that have none.
        for (int i = 0; i < count && at <= line.size(); ++i) {
          size_t sp = line.find(' ', at);
          if (sp == std::string::npos) sp = line.size();
          out.push_back(line.substr(at, sp - at));
          at = sp + 1;
        }
        out.push_back(at <= line.size() ? line.substr(at) : std::string());
        return out;
      };
      const auto w = words(1);
      const std::string& key = w[0];
      const std::string& value = w[1];
      // Keys that match nothing in this chain, and empty lines, are passed over.
      if (key == "version") s.version = value;
      else if (key == "version-null") s.versionNull = true;
      else if (key == "version-result") s.versionResult = Hex(value);
      else if (key == "create-result") s.createResult = Hex(value);
      else if (key == "environment-result") s.environmentResult = Hex(value);
      else if (key == "environment-delay") s.environmentDelay = std::stoul(value);
      else if (key == "controller-request-result") s.controllerRequestResult = Hex(value);
      else if (key == "controller-result") s.controllerResult = Hex(value);
      else if (key == "settings-result") s.settingsResult = Hex(value);
      else if (key == "put-devtools-result") s.putDevToolsResult = Hex(value);
      else if (key == "put-contextmenus-result") s.putContextMenusResult = Hex(value);
      else if (key == "no-view3") s.noView3 = true;
      else if (key == "mapping-result") s.mappingResult = Hex(value);
      else if (key == "on-navigate") {
        // Splits the line again, now into five fields, so that a payload may contain spaces. The
        // line must name kind, source and format, and a message needs the space before its payload
        // even when that is empty.
        const auto e = words(4);  // on-navigate kind source format payload
        if (e[1] == "message") s.onNavigate.push_back({e[1], e[2], e[3], e[4]});
        else if (e[1] == "permission") s.onNavigate.push_back({e[1], e[2], e[3], {}});
      }
    }
    return s;
  }();
  return script;
}

// ---- delivery through the caller's message loop -----------------------------------------

constexpr UINT kRun = WM_APP + 0x51;

// Runs one piece of work from Later and frees it. A posted message carries the pointer in lParam,
// a timer as its own id in wParam.
LRESULT CALLBACK PostboxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRun || msg == WM_TIMER) {
    auto* f = reinterpret_cast<std::function<void()>*>(msg == kRun ? lp : wp);
    // Timers repeat. Without stopping this one first, a message loop inside the work could run it
    // again, and a later tick would use the freed function.
    if (msg == WM_TIMER) KillTimer(hwnd, wp);
    (*f)();
    delete f;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A message-only window on the thread that created the environment.
HWND Postbox() {
  // Made on first use. The window belongs to the thread that makes it, so work given to Later runs
  // only while that thread dispatches messages.
  static HWND box = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PostboxProc;
    wc.hInstance = g_self;
    wc.lpszClassName = L"zelta-engine-double";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_self, nullptr);
  }();
  return box;
}

// Never calls f itself, even without a delay: the host's call returns first and the handler runs
// from its message loop afterwards.
void Later(std::function<void()> f, DWORD delayMs = 0) {
  // Ownership passes through the message queue or the timer to PostboxProc, which deletes the
  // function after its single run.
  auto* heap = new std::function<void()>(std::move(f));
  if (delayMs)
    SetTimer(Postbox(), reinterpret_cast<UINT_PTR>(heap), delayMs, nullptr);
  else
    PostMessageW(Postbox(), kRun, 0, reinterpret_cast<LPARAM>(heap));
}

// ---- COM objects --------------------------------------------------------------------------

template <class Interface, const IID& kIid>
struct Object : Interface {
  // The first reference is the double's own, so the count is back at 1, not 0, when the host has
  // returned all of its references.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Knows IUnknown and the one interface id given as template argument; anything else gets a
    // null pointer and E_NOINTERFACE, as COM requires.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never freed. Logs "released <name>" when the host gives back its last reference.
  ULONG STDMETHODCALLTYPE Release() override {
    // With two references taken by the host the count is 3; the first Release makes it 2 and stays
    // silent, the second makes it 1 and is logged.
    if (--refs == 1 && name) Log(std::string("released ") + name);
    return refs;
  }
  // Null for objects whose release is not logged, such as the settings and event arguments.
  const char* name = nullptr;
};

// Each setter logs its value before returning the scripted result, so the log shows the attempt
// even when the call is made to fail.
struct Settings : Object<ICoreWebView2Settings, IID_ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
    Log("put_AreDevToolsEnabled " + std::to_string(on));
    return TheScript().putDevToolsResult;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    Log("put_AreDefaultContextMenusEnabled " + std::to_string(on));
    return TheScript().putContextMenusResult;
  }
};

struct MessageArgs : Object<ICoreWebView2WebMessageReceivedEventArgs,
                            IID_ICoreWebView2WebMessageReceivedEventArgs> {
  Event event;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = TaskCopy(event.source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // Stands for a page message that is not a string: the host gets the failure code here and
    // never sees the payload.
    if (event.format != "string") {
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = TaskCopy(event.payload);
    return S_OK;
  }
};

struct PermissionArgs : Object<ICoreWebView2PermissionRequestedEventArgs,
                               IID_ICoreWebView2PermissionRequestedEventArgs> {
  Event event;
  // Stays at the default unless the handler calls put_State, so the log line shows whether the
  // host made a decision.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskCopy(event.source);
    return S_OK;
  }
  // The format field must hold a decimal number for std::stoi.
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::stoi(event.format));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE s) override {
    state = s;
    return S_OK;
  }
};

// Implements ICoreWebView2_3 but passes the base interface's id to Object, so the newer interface
// is answered by the QueryInterface below and can be denied by the script.
struct View : Object<ICoreWebView2_3, IID_ICoreWebView2> {
  View() { name = "view"; }
  Settings settings;
  ICoreWebView2WebMessageReceivedEventHandler* onMessage = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* onPermission = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_ICoreWebView2_3)) {
      Log("QueryInterface ICoreWebView2_3");
      if (TheScript().noView3) {
        *out = nullptr;
        return E_NOINTERFACE;
      }
      *out = static_cast<ICoreWebView2_3*>(this);
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    Log("get_Settings");
    const HRESULT hr = TheScript().settingsResult;
    *out = SUCCEEDED(hr) ? &settings : nullptr;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    Log("Navigate " + W(uri));
    // Loads nothing; it replays the scripted events in their order, each as its own posted piece
    // of work with its own copy of the event. They therefore arrive after Navigate has returned.
    for (const Event& e : TheScript().onNavigate) Later([this, e] { Raise(e); });
    return S_OK;
  }
  // Calls the subscribed handler directly and logs only after it returns, so whatever the handler
  // makes the double log comes first. The closing line is written even when nobody has subscribed.
  void Raise(const Event& e) {
    if (e.kind == "message") {
      auto* args = new MessageArgs;
      args->event = e;
      if (onMessage) onMessage->Invoke(this, args);
      Log("message-delivered " + e.source);
    } else {
      auto* args = new PermissionArgs;
      args->event = e;
      if (onPermission) onPermission->Invoke(this, args);
      // The state is read after the handler has run, so it is the host's answer.
      Log("permission " + e.source + " kind=" + e.format + " state=" + std::to_string(args->state));
    }
  }
  // The handler is not kept, so this event is never raised; just the subscription shows in the
  // log. Each kind of subscription has its own token number.
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken* token) override {
    Log("subscribe NavigationCompleted");
    token->value = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken* token) override {
    Log("subscribe PermissionRequested");
    // Held without a reference of its own, so the host must keep the handler alive while events
    // can still arrive. A second subscription replaces the first.
    onPermission = h;
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IUnknown*) override {
    // The script is logged, not run; the same goes for ExecuteScript, and neither calls a
    // completion handler.
    Log("AddScriptToExecuteOnDocumentCreated " + W(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown*) override {
    Log("ExecuteScript " + W(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    Log("subscribe WebMessageReceived");
    onMessage = h;
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler*,
                                                     EventRegistrationToken* token) override {
    Log("subscribe WebResourceRequested");
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR host, LPCWSTR folder, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND kind) override {
    Log("SetVirtualHostNameToFolderMapping " + W(host) + " " + W(folder) + " " + std::to_string(kind));
    return TheScript().mappingResult;
  }
};

struct Controller : Object<ICoreWebView2Controller, IID_ICoreWebView2Controller> {
  // The view is part of the controller and the controller part of the environment, which is
  // static, so pointers handed to the host stay valid until the module goes.
  View view;
  Controller() { name = "controller"; }
  HRESULT STDMETHODCALLTYPE Close() override {
    Log("Close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    Log("put_Bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
        std::to_string(r.right) + " " + std::to_string(r.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    Log("MoveFocus " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken* token) override {
    Log("subscribe AcceleratorKeyPressed");
    token->value = 5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    Log("NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    // This reference belongs to the caller; giving it back is what leads to "released view" in the
    // log.
    view.AddRef();
    *out = &view;
    return S_OK;
  }
};

struct Environment : Object<ICoreWebView2Environment, IID_ICoreWebView2Environment> {
  Environment() { name = "environment"; }
  Controller controller;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    Log(std::string("CreateCoreWebView2Controller parent=") + (parent ? "window" : "null"));
    const Script& s = TheScript();
    // A refused request is reported by the return value alone, and the handler is never called.
    if (FAILED(s.controllerRequestResult)) return s.controllerRequestResult;
    // Keeps the handler alive until the posted work calls it, as the host may drop its own
    // reference once this method returns.
    handler->AddRef();
    Later([this, handler, result = s.controllerResult] {
      Log("controller-completed");
      // On failure the handler gets the code and a null controller.
      handler->Invoke(result, SUCCEEDED(result) ? &controller : nullptr);
    });
    return S_OK;
  }
};

// Lets a test compare the thread that made a request with the one on which it completed.
std::string ThreadTag() { return "thread=" + std::to_string(GetCurrentThreadId()); }

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* versionInfo) {
  Log("version-query " + ThreadTag() + (folder ? " folder=" + W(folder) : std::string()));
  const Script& s = TheScript();
  // Any code but S_OK is returned with a null string. A null version together with S_OK is a
  // separate case, chosen by version-null.
  if (s.versionResult != S_OK) {
    *versionInfo = nullptr;
    return s.versionResult;
  }
  *versionInfo = s.versionNull ? nullptr : TaskCopy(s.version);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Log("create-environment " + ThreadTag() + " browser=" + (browserFolder ? W(browserFolder) : "null") +
      " folder=" + W(userDataFolder) + " options=" + (options ? "set" : "null"));
  const Script& s = TheScript();
  // As with the controller, a refusal comes back here at once and the handler is not called.
  if (s.createResult != S_OK) return s.createResult;
  handler->AddRef();
  Later([handler, result = s.environmentResult] {
    // Built when the first completion runs and shared by later ones, so its reference counts carry
    // on from one request to the next.
    static Environment environment;
    Log("environment-completed " + ThreadTag());
    handler->Invoke(result, SUCCEEDED(result) ? &environment : nullptr);
  }, s.environmentDelay);
  return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = self;
    wchar_t path[MAX_PATH];
    // Windows knows no file name for a module that was mapped from memory instead of loaded by its
    // own loader; the call then gives 0, and the log line tells a test which way the host took.
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    Log(n ? "attach disk " + W(path) : std::string("attach memory"));
  }
  return TRUE;
}
