#pragma once
// The engine instance: one WebView2 view embedded in a host window, its seven handler objects,
// permission answers and the page-to-host message callback. Lives as long as the process.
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

class Chromium {
 public:
  Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Creates the environment and the controller for the window and waits until they are ready.
  bool Embed(HWND hwnd);
  void Navigate(const std::string& url);
  void Init(const std::string& script);
  void Eval(const std::string& script);
  void Resize();
  void Focus();
  void NotifyParentWindowPositionChanged();

  // Settings object of the view; every change is judged by its HRESULT.
  std::pair<ICoreWebView2Settings*, Error> GetSettings();
  static Error PutAreDefaultContextMenusEnabled(ICoreWebView2Settings* settings, bool enabled);
  static Error PutAreDevToolsEnabled(ICoreWebView2Settings* settings, bool enabled);

  // Null when the installed engine does not offer ICoreWebView2_3.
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
};

}  // namespace zelta::engine
