// The view layer's test program, run under Wine against the engine test double. The first
// argument names a scenario; further arguments are key=value options. Results go to standard
// output, one "key: value" line each; the diagnostic log goes to standard error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "portable/diag_log.h"
#include "view/bridge.h"
#include "view/loader/loader.h"
#include "view/webview.h"

namespace {

using zelta::view::webview;

std::map<std::string, std::string> g_options;

std::string Option(const std::string& key, const std::string& fallback = "") {
  auto it = g_options.find(key);
  return it == g_options.end() ? fallback : it->second;
}

void Out(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
  std::fflush(stdout);
}

std::string ErrorText(const zelta::Error& err) { return err ? err->text : "none"; }

zelta::view::WebViewOptions WindowOptions() {
  zelta::view::WebViewOptions o;
  o.dataPath = Option("data", "C:\\zelta-test\\webview2");
  o.title = Option("title", "zelta view test");
  o.width = std::stoi(Option("width", "1400"));
  o.height = std::stoi(Option("height", "880"));
  return o;
}

// The window, as the host's start-up code takes it: a window closed before its engine was
// ready ends the program quietly, an engine that failed while starting ends it with status 1.
webview* OpenWindow() {
  zelta::view::Opened opened = webview::NewWithOptions(WindowOptions());
  if (opened.outcome == zelta::engine::Embedding::kClosed) std::exit(0);
  if (opened.outcome == zelta::engine::Embedding::kFailed) zelta::diag::Fatal(opened.error->text);
  return opened.window;
}

// Takes the environment-completed callback of the loader scenario and ignores it.
struct IgnoredEnvironment final : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override { return S_OK; }
};

// The loader alone: the version query, then an environment request.
int Loader() {
  static IgnoredEnvironment ignored;
  auto [version, err] = zelta::loader::GetInstalledVersion();
  Out("version", version);
  Out("version error", ErrorText(err));
  if (err) Out("version error cause", err->cause);
  auto [hr, createErr] = zelta::loader::CreateCoreWebView2EnvironmentWithOptions(
      nullptr, L"C:\\zelta-test\\webview2", nullptr, &ignored);
  char code[16];
  std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
  Out("create result", code);
  Out("create error", ErrorText(createErr));
  return 0;
}

// Start-up as the host does it: the version query on a worker thread while the window and its
// engine are created on this thread.
int Startup() {
  std::string version;
  zelta::Error versionErr;
  std::thread worker([&] { std::tie(version, versionErr) = zelta::loader::GetInstalledVersion(); });
  webview* w = OpenWindow();
  worker.join();
  Out("version", version);
  Out("version error", ErrorText(versionErr));
  Out("window", w ? "created" : "none");
  return 0;
}

// A window with the application's bridge: messages and permission requests come from the
// test double after Navigate; the loop runs until the window is closed.
int Window() {
  webview* w = OpenWindow();
  Out("window", w ? "created" : "none");
  if (!w) return 0;
  RECT r{};
  GetWindowRect(w->Window(), &r);
  Out("window rect", std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                         std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
  auto* engine = w->Chromium();
  if (auto origin = Option("origin"); !origin.empty()) engine->appOrigins = {origin, "file:///C:/zelta-test/"};
  if (Option("global") == "allow") engine->globalPermission = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  auto next = engine->MessageCallback;
  auto observed = [next](const std::string& text) {
    Out("callback", "[" + text + "]");
    next(text);
  };
  engine->MessageCallback = Option("hook") == "1" ? zelta::view::OpenRequestHook(observed)
                                                  : std::function<void(const std::string&)>(observed);
  if (Option("bindings") == "1") {
    w->Bind("echo", [](const std::vector<std::string>& params) {
      std::string list = "[";
      for (const auto& p : params) list += (list.size() > 1 ? "," : "") + p;
      return std::pair<std::string, zelta::Error>(list + "]", std::nullopt);
    });
    w->Bind("fail", [](const std::vector<std::string>&) {
      return std::pair<std::string, zelta::Error>({}, zelta::MakeError("no \"fail\" today"));
    });
  }
  if (Option("view3") == "1") {
    ICoreWebView2_3* view3 = engine->GetICoreWebView2_3();
    Out("view3", view3 ? "offered" : "none");
    if (view3) {
      auto err = zelta::engine::Chromium::SetVirtualHostNameToFolderMapping(
          view3, "zelta.test", "C:\\zelta-test\\app", COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW);
      Out("mapping error", ErrorText(err));
    }
  }
  if (Option("resize") == "1") {
    SetWindowPos(w->Window(), nullptr, 10, 20, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(w->Window(), &client);
    Out("client size", std::to_string(client.right) + " " + std::to_string(client.bottom));
  }
  if (Option("eval") == "invalid-utf8") {
    if (zelta::Error e = w->Eval("ok\xff")) zelta::diag::Fatal(e->text);
  }
  w->Init("/* second script */");
  w->Navigate(Option("url", "https://zelta.test/zelta.html"));
  if (Option("close") == "self") w->Dispatch([w] { w->Destroy(); });
  Out("running", "1");
  w->Run();
  Out("run", "ended");
  return 0;
}

// Two Dispatch calls before the loop turns run in order in one batch; work queued while a
// batch runs waits for the next one.
int Dispatch() {
  webview* w = OpenWindow();
  std::string order;
  if (!w) return Out("window", "none"), 0;
  w->Dispatch([&] {
    order += "a";
    const bool queueEmpty = w->QueuedWork() == 0;  // b left the queue with a, in the same batch
    Out("queue empty while a runs", queueEmpty ? "yes" : "no");
    w->Dispatch([&] {
      order += "c";
      w->Destroy();
    });
  });
  w->Dispatch([&] { order += "b"; });
  w->Run();
  Out("order", order);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: zelta-view-test <scenario> [key=value...]\n"), 2;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    const auto eq = a.find('=');
    if (eq != std::string::npos) g_options[a.substr(0, eq)] = a.substr(eq + 1);
  }
  static const std::map<std::string, int (*)()> kScenarios = {
      {"loader", Loader}, {"startup", Startup}, {"window", Window}, {"dispatch", Dispatch}};
  auto it = kScenarios.find(argv[1]);
  if (it == kScenarios.end()) return std::fprintf(stderr, "unknown scenario %s\n", argv[1]), 2;
  return it->second();
}
