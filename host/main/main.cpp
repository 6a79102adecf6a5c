// zelta.exe: installs the carried page, checks for the WebView2 runtime, opens the application
// window on the page and runs its message loop. "--selftest" and "--probe" write a report of
// the installation instead. A start while the installation's window is open brings that
// window to the front and ends.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "build_settings.h"
#include "main/carried.h"
#include "main/dialogs.h"
#include "main/folders.h"
#include "main/portable/file_io.h"
#include "main/portable/icon_file.h"
#include "main/portable/page_address.h"
#include "main/portable/page_install.h"
#include "main/portable/report.h"
#include "main/portable/texts.h"
#include "main/runtime_check.h"
#include "main/self_test.h"
#include "main/single_instance.h"
#include "main/window_icon.h"
#include "page_digest.h"
#include "portable/diag_log.h"
#include "view/bridge.h"
#include "view/webview.h"

namespace zelta::startup {
namespace {

// The first command-line argument, or empty text when there is none.
std::wstring FirstArgument() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring first = (argv && argc > 1) ? argv[1] : L"";
  if (argv) LocalFree(argv);
  return first;
}

int Start() {
  const std::filesystem::path base = BaseFolder();
  const std::wstring arg = FirstArgument();
  Installation at{.baseFolder = base, .appFolder = base / "app", .page = {}};

  InstallResult installed = EnsureHTML(at.appFolder, CarriedPage(), kCarriedPageSha256);
  if (!installed.ok()) {
    if (arg.empty()) ShowInstallFailed(installed.error);
    Report(base, {InstallFailedLine(installed.error)});
    return 0;
  }
  at.page = installed.page;

  if (arg == L"--selftest") {
    RunSelfTest(at);
    return 0;
  }
  if (arg == L"--probe") {
    RunProbe(at);
    return 0;
  }

  // One window per installation: when another start has it open, that one comes forward.
  if (!HoldInstance(base)) return 0;

  if (RuntimeCheck runtime = CheckRuntime(); !runtime.present) {
    StartFailureDialog(runtime.failure, runtime.technical);
    return 0;
  }
  const std::filesystem::path icon = WriteIcon(base, CarriedIconFile());

  view::Opened opened = view::webview::NewWithOptions({
      .debug = false,
      .dataPath = PathText(base / "webview2"),
      .autofocus = true,
      .title = kAppTitle,
      .width = 1400,
      .height = 880,
      .center = true,
  });
  if (opened.outcome == engine::Embedding::kClosed) return 0;
  if (opened.outcome == engine::Embedding::kFailed) diag::Fatal(opened.error->text);
  if (!opened.window) {
    StartFailureDialog(StartFailure::kRuntimeMissing, opened.error->text);
    return 0;
  }
  view::webview* w = opened.window;
  SetIcon(w->Window(), icon);
  MarkInstanceWindow(w->Window(), base);

  const std::string pagePath = PathText(at.page);
  engine::Chromium* engine = w->Chromium();
  engine->appOrigins = AppOrigins(kVirtualHostName, pagePath);
  engine->globalPermission = COREWEBVIEW2_PERMISSION_STATE_ALLOW;
  w->HookMessages(view::OpenRequestHook);
  w->Init(view::kOpenRequestScript);

  ICoreWebView2_3* view3 = engine->GetICoreWebView2_3();
  if (view3 && !engine::Chromium::SetVirtualHostNameToFolderMapping(
                   view3, kVirtualHostName, PathText(at.appFolder),
                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW)) {
    w->Navigate(VirtualHostPageAddress(kVirtualHostName));
  } else {
    w->Navigate(FilePageAddress(pagePath));
  }
  w->Run();
  return 0;
}

}  // namespace
}  // namespace zelta::startup

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return zelta::startup::Start(); }
