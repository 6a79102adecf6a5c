#pragma once
// The engine instance: one WebView2 view embedded in a host window, its seven handler objects,
// permission answers and the page-to-host message callback. The instance lives as long as the
// process; the engine's objects it holds are released when its window goes (Close).
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "portable/error.h"
#include "view/engine/handlers.h"
#include "view/win32/webview2.h"

namespace zelta::engine {

// How embedding the engine in a window ended.
enum class Embedding {
  kReady,        // the view is ready
  kNotEmbedded,  // the loader or the environment request refused (the reason is logged)
  kClosed,       // the window was closed before the engine was ready
  kFailed,       // the engine reported a failure while starting (the reason is not logged)
};

class Chromium {
 public:
  Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Creates the environment and the controller for the window and waits until they are ready;
  // the error says why when the outcome is kNotEmbedded or kFailed.
  std::pair<Embedding, Error> Embed(HWND hwnd);
  // Closes the view and releases the engine's objects, the newest first. For the end of the
  // window's life; nothing happens before the view was ready.
  void Close();
  void Navigate(const std::string& url);
  void Init(const std::string& script);
  // Runs the script (UTF-8) in the page; a script that is not UTF-8 is not run.
  Error Eval(const std::string& script);
  void Resize();
  void Focus();
  void NotifyParentWindowPositionChanged();

  // Settings object of the view, which the caller releases; every change is judged by its
  // HRESULT.
  std::pair<ICoreWebView2Settings*, Error> GetSettings();
  static Error PutAreDefaultContextMenusEnabled(ICoreWebView2Settings* settings, bool enabled);
  static Error PutAreDevToolsEnabled(ICoreWebView2Settings* settings, bool enabled);

  // Null when the installed engine does not offer ICoreWebView2_3. The instance keeps the
  // interface and releases it in Close.
  ICoreWebView2_3* GetICoreWebView2_3();
  static Error SetVirtualHostNameToFolderMapping(ICoreWebView2_3* view, const std::string& hostName,
                                                 const std::string& folderPath,
                                                 COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind);

  // Handler entry points (called by the handler objects' Invoke).
  HRESULT EnvironmentCompleted(HRESULT result, ICoreWebView2Environment* env);
  HRESULT CreateCoreWebView2ControllerCompleted(HRESULT result, ICoreWebView2Controller* ctrl);
  HRESULT MessageReceived(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT PermissionRequested(ICoreWebView2* sender,
                              ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT WebResourceRequested(ICoreWebView2* sender,
                               ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT NavigationCompleted(ICoreWebView2* sender,
                              ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT AcceleratorKeyPressed(ICoreWebView2Controller* sender,
                                ICoreWebView2AcceleratorKeyPressedEventArgs* args);

  // State, as the window layer and the start-up code set and read it.
  HWND hwnd = nullptr;
  bool focusOnInit = false;
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  std::atomic<int> inited{0};

  std::string DataPath;  // UTF-8 path of the engine's user-data folder
  std::map<COREWEBVIEW2_PERMISSION_KIND, COREWEBVIEW2_PERMISSION_STATE> permissions;
  std::optional<COREWEBVIEW2_PERMISSION_STATE> globalPermission;
  std::function<void(const std::string&)> MessageCallback;
  std::vector<std::string> appOrigins;

  EnvironmentCompletedHandler envCompleted;
  ControllerCompletedHandler controllerCompleted;
  WebMessageReceivedHandler webMessageReceived;
  PermissionRequestedHandler permissionRequested;
  WebResourceRequestedHandler webResourceRequested;
  AcceleratorKeyPressedHandler acceleratorKeyPressed;
  NavigationCompletedHandler navigationCompleted;

 private:
  bool FromAppOrigin(const std::wstring& address) const;

  Error failure_;  // a failure the engine reported while starting
  ICoreWebView2_3* view3_ = nullptr;
};

}  // namespace zelta::engine
