/*
 * Gives the host the binary shape of the WebView2 objects it calls and of the handlers it
 * supplies. Control passes along a chain: the environment entry point reports an environment to
 * its completion handler, CreateCoreWebView2Controller reports a controller to a second handler,
 * and get_CoreWebView2 yields the page object, from which settings, scripts and events are
 * reached. Calls go by position in the method table, where IUnknown takes slots 0 to 2 and an
 * interface's own methods start at slot 3. Moving, adding or dropping a line shifts each later
 * slot, and the compiler will not notice.
 */
#pragma once
// Declarations of the WebView2 COM interfaces the view layer uses, written from the engine's
// public reference. Every interface keeps the published method order so that the vtable slots
// match the engine's; methods the host never calls are declared as placeholder slots (their
// bodies are never reached through an engine object).
#include <windows.h>
#include <objidl.h>
#include <unknwn.h>

// A slot the host never calls. The signature does not matter for the layout; only the position.
#define ZELTA_WV2_SLOT(name) \
  virtual HRESULT STDMETHODCALLTYPE name() { return E_NOTIMPL; }

// Filled in by the add_ methods to identify a registration. The matching remove_ methods are
// placeholders here, so a token cannot be used to unregister until the one needed gets its real
// signature.
struct EventRegistrationToken {
  __int64 value;
};

// The fixed int type matters: get_PermissionKind writes through a pointer to this enum, so its
// size must equal what the engine writes. The numbers are part of the interface and cannot be
// reassigned.
enum COREWEBVIEW2_PERMISSION_KIND : int {
  COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
  COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
  COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
  COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
  COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
  COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
  COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

// What put_State takes as the answer to a permission request. DEFAULT leaves the decision to the
// engine's usual behaviour, while ALLOW and DENY settle it.
enum COREWEBVIEW2_PERMISSION_STATE : int {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// Tells the engine where focus lands: NEXT and PREVIOUS stand for tabbing into the page forwards
// or backwards, PROGRAMMATIC for focus set by code.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Governs how pages of other origins may use files served through
// SetVirtualHostNameToFolderMapping; DENY_CORS refuses them where a cross-origin check applies.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int {
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};

// Declared ahead because the handlers below name engine types in their signatures before those are
// defined; a pointer parameter does not need the complete type.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;  // never implemented by the host; always passed as null
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
// This and the next two types get no definition in this header, so a handler can receive such a
// pointer but cannot call a method through it.
struct ICoreWebView2WebResourceRequestedEventArgs;   // not used: opaque
struct ICoreWebView2NavigationCompletedEventArgs;    // not used: opaque
struct ICoreWebView2AcceleratorKeyPressedEventArgs;  // not used: opaque

// ---- handler interfaces (implemented by the host) ---------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  // Slot 3, right after QueryInterface, AddRef and Release, as in each handler interface here.
  // errorCode must be checked before the pointer is used. The environment is lent for the call: a
  // host that keeps it must AddRef it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* createdEnvironment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  // The same borrowing rule holds for the controller: without an AddRef, it may be gone once the
  // handler returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Controller* createdController) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2PermissionRequestedEventHandler : public IUnknown {
  // The answer has to be given through args before this returns, because GetDeferral, the way to
  // answer later, is a placeholder.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown {
  // With args opaque, the handler learns that a navigation ended but cannot read whether it
  // succeeded.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2AcceleratorKeyPressedEventHandler : public IUnknown {
  // The sender is the controller, unlike the other event handlers, which get the ICoreWebView2.
  // With args opaque, the key cannot be read or marked as handled.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender,
                                           ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
};

// ---- engine interfaces (implemented by the engine) --------------------------------------

struct ICoreWebView2Environment : public IUnknown {
  // Asynchronous: the HRESULT tells whether the request was accepted, and the controller or a
  // later failure arrives at the handler.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Calling a placeholder on an engine object would compile, yet jump to the engine's real method
  // without its arguments. To use one, replace its line with the true signature at the same
  // position.
  ZELTA_WV2_SLOT(CreateWebResourceResponse)
  ZELTA_WV2_SLOT(get_BrowserVersionString)
  ZELTA_WV2_SLOT(add_NewBrowserVersionAvailable)
  ZELTA_WV2_SLOT(remove_NewBrowserVersionAvailable)
};

struct ICoreWebView2Controller : public IUnknown {
  // Three placeholders take slots 3 to 5, which puts put_Bounds at slot 6.
  ZELTA_WV2_SLOT(get_IsVisible)
  ZELTA_WV2_SLOT(put_IsVisible)
  ZELTA_WV2_SLOT(get_Bounds)
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  // Slots 7 to 11, so that MoveFocus falls on slot 12.
  ZELTA_WV2_SLOT(get_ZoomFactor)
  ZELTA_WV2_SLOT(put_ZoomFactor)
  ZELTA_WV2_SLOT(add_ZoomFactorChanged)
  ZELTA_WV2_SLOT(remove_ZoomFactorChanged)
  ZELTA_WV2_SLOT(SetBoundsAndZoomFactor)
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  // Six placeholders, slots 13 to 18, bring add_AcceleratorKeyPressed to slot 19.
  ZELTA_WV2_SLOT(add_MoveFocusRequested)
  ZELTA_WV2_SLOT(remove_MoveFocusRequested)
  ZELTA_WV2_SLOT(add_GotFocus)
  ZELTA_WV2_SLOT(remove_GotFocus)
  ZELTA_WV2_SLOT(add_LostFocus)
  ZELTA_WV2_SLOT(remove_LostFocus)
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  // Slots 20 to 22; NotifyParentWindowPositionChanged follows at 23.
  ZELTA_WV2_SLOT(remove_AcceleratorKeyPressed)
  ZELTA_WV2_SLOT(get_ParentWindow)
  ZELTA_WV2_SLOT(put_ParentWindow)
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Slot 24, leaving 25 for get_CoreWebView2, which hands out a counted reference that the caller
  // must release.
  ZELTA_WV2_SLOT(Close)
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

struct ICoreWebView2Settings : public IUnknown {
  // Getters and setters alternate from slot 3, so the setter of pair k sits at 2k + 2: the fifth
  // pair gives put_AreDevToolsEnabled slot 12, the sixth gives put_AreDefaultContextMenusEnabled
  // slot 14. Both take the four-byte BOOL, not bool.
  ZELTA_WV2_SLOT(get_IsScriptEnabled)
  ZELTA_WV2_SLOT(put_IsScriptEnabled)
  ZELTA_WV2_SLOT(get_IsWebMessageEnabled)
  ZELTA_WV2_SLOT(put_IsWebMessageEnabled)
  ZELTA_WV2_SLOT(get_AreDefaultScriptDialogsEnabled)
  ZELTA_WV2_SLOT(put_AreDefaultScriptDialogsEnabled)
  ZELTA_WV2_SLOT(get_IsStatusBarEnabled)
  ZELTA_WV2_SLOT(put_IsStatusBarEnabled)
  ZELTA_WV2_SLOT(get_AreDevToolsEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  ZELTA_WV2_SLOT(get_AreDefaultContextMenusEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  ZELTA_WV2_SLOT(get_AreHostObjectsAllowed)
  ZELTA_WV2_SLOT(put_AreHostObjectsAllowed)
  ZELTA_WV2_SLOT(get_IsZoomControlEnabled)
  ZELTA_WV2_SLOT(put_IsZoomControlEnabled)
  ZELTA_WV2_SLOT(get_IsBuiltInErrorPageEnabled)
  ZELTA_WV2_SLOT(put_IsBuiltInErrorPageEnabled)
};

struct ICoreWebView2 : public IUnknown {
  // Slot 3. The settings object comes back with a reference of its own, to be released after use.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  ZELTA_WV2_SLOT(get_Source)
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // Nine placeholders, slots 6 to 14, so add_NavigationCompleted is slot 15.
  ZELTA_WV2_SLOT(NavigateToString)
  ZELTA_WV2_SLOT(add_NavigationStarting)
  ZELTA_WV2_SLOT(remove_NavigationStarting)
  ZELTA_WV2_SLOT(add_ContentLoading)
  ZELTA_WV2_SLOT(remove_ContentLoading)
  ZELTA_WV2_SLOT(add_SourceChanged)
  ZELTA_WV2_SLOT(remove_SourceChanged)
  ZELTA_WV2_SLOT(add_HistoryChanged)
  ZELTA_WV2_SLOT(remove_HistoryChanged)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  // Seven placeholders, slots 16 to 22, ahead of add_PermissionRequested at 23.
  ZELTA_WV2_SLOT(remove_NavigationCompleted)
  ZELTA_WV2_SLOT(add_FrameNavigationStarting)
  ZELTA_WV2_SLOT(remove_FrameNavigationStarting)
  ZELTA_WV2_SLOT(add_FrameNavigationCompleted)
  ZELTA_WV2_SLOT(remove_FrameNavigationCompleted)
  ZELTA_WV2_SLOT(add_ScriptDialogOpening)
  ZELTA_WV2_SLOT(remove_ScriptDialogOpening)
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  // Slots 24 to 26; AddScriptToExecuteOnDocumentCreated is slot 27.
  ZELTA_WV2_SLOT(remove_PermissionRequested)
  ZELTA_WV2_SLOT(add_ProcessFailed)
  ZELTA_WV2_SLOT(remove_ProcessFailed)
  // The completion handler (ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
  // is always null here.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR javaScript,
                                                                        IUnknown* handler) = 0;
  // Slot 28, between the two script methods; ExecuteScript is 29.
  ZELTA_WV2_SLOT(RemoveScriptToExecuteOnDocumentCreated)
  // The completion handler (ICoreWebView2ExecuteScriptCompletedHandler) is always null here.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript, IUnknown* handler) = 0;
  // Slots 30 to 33, ahead of add_WebMessageReceived at 34.
  ZELTA_WV2_SLOT(CapturePreview)
  ZELTA_WV2_SLOT(Reload)
  ZELTA_WV2_SLOT(PostWebMessageAsJson)
  ZELTA_WV2_SLOT(PostWebMessageAsString)
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  // The longest run: twenty placeholders, slots 35 to 54, put add_WebResourceRequested at 55.
  ZELTA_WV2_SLOT(remove_WebMessageReceived)
  ZELTA_WV2_SLOT(CallDevToolsProtocolMethod)
  ZELTA_WV2_SLOT(get_BrowserProcessId)
  ZELTA_WV2_SLOT(get_CanGoBack)
  ZELTA_WV2_SLOT(get_CanGoForward)
  ZELTA_WV2_SLOT(GoBack)
  ZELTA_WV2_SLOT(GoForward)
  ZELTA_WV2_SLOT(GetDevToolsProtocolEventReceiver)
  ZELTA_WV2_SLOT(Stop)
  ZELTA_WV2_SLOT(add_NewWindowRequested)
  ZELTA_WV2_SLOT(remove_NewWindowRequested)
  ZELTA_WV2_SLOT(add_DocumentTitleChanged)
  ZELTA_WV2_SLOT(remove_DocumentTitleChanged)
  ZELTA_WV2_SLOT(get_DocumentTitle)
  ZELTA_WV2_SLOT(AddHostObjectToScript)
  ZELTA_WV2_SLOT(RemoveHostObjectFromScript)
  ZELTA_WV2_SLOT(OpenDevToolsWindow)
  ZELTA_WV2_SLOT(add_ContainsFullScreenElementChanged)
  ZELTA_WV2_SLOT(remove_ContainsFullScreenElementChanged)
  ZELTA_WV2_SLOT(get_ContainsFullScreenElement)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  // Slots 56 to 60. Even these last ones count, because ICoreWebView2_2 continues the same table
  // at 61.
  ZELTA_WV2_SLOT(remove_WebResourceRequested)
  ZELTA_WV2_SLOT(AddWebResourceRequestedFilter)
  ZELTA_WV2_SLOT(RemoveWebResourceRequestedFilter)
  ZELTA_WV2_SLOT(add_WindowCloseRequested)
  ZELTA_WV2_SLOT(remove_WindowCloseRequested)
};

// All seven methods are placeholders, slots 61 to 67. The type exists to hold that space, so that
// ICoreWebView2_3 begins at 68.
struct ICoreWebView2_2 : public ICoreWebView2 {
  ZELTA_WV2_SLOT(add_WebResourceResponseReceived)
  ZELTA_WV2_SLOT(remove_WebResourceResponseReceived)
  ZELTA_WV2_SLOT(NavigateWithWebResourceRequest)
  ZELTA_WV2_SLOT(add_DOMContentLoaded)
  ZELTA_WV2_SLOT(remove_DOMContentLoaded)
  ZELTA_WV2_SLOT(get_CookieManager)
  ZELTA_WV2_SLOT(get_Environment)
};

// Reached by asking the page object's QueryInterface for IID_ICoreWebView2_3, which an older
// engine may refuse; a plain cast would skip that check. Slots 68 to 70 are placeholders and the
// folder mapping is slot 71.
struct ICoreWebView2_3 : public ICoreWebView2_2 {
  ZELTA_WV2_SLOT(TrySuspend)
  ZELTA_WV2_SLOT(Resume)
  ZELTA_WV2_SLOT(get_IsSuspended)
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR hostName, LPCWSTR folderPath,
      COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;
  ZELTA_WV2_SLOT(ClearVirtualHostNameToFolderMapping)
};

// Both strings read here are allocated by the engine and must be freed with CoTaskMemFree.
// TryGetWebMessageAsString fails when the page posted something other than a string, so its result
// has to be checked before the pointer is used.
struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  ZELTA_WV2_SLOT(get_WebMessageAsJson)
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : public IUnknown {
  // The URI string is the caller's to free with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
  // Slots 5 and 6, which place put_State at slot 7.
  ZELTA_WV2_SLOT(get_IsUserInitiated)
  ZELTA_WV2_SLOT(get_State)
  virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  ZELTA_WV2_SLOT(GetDeferral)
};

// ---- loader library entry points ------------------------------------------------------

using GetAvailableCoreWebView2BrowserVersionStringFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
using CreateCoreWebView2EnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

// ---- interface identifiers (defined in webview2_iids.cpp) -----------------------------

extern const IID IID_ICoreWebView2;
// ICoreWebView2_2 has no identifier in this list, as it serves here as a layout step. The extern
// is needed because a const object in C++ is otherwise private to each source file.
extern const IID IID_ICoreWebView2_3;
extern const IID IID_ICoreWebView2Controller;
extern const IID IID_ICoreWebView2Environment;
extern const IID IID_ICoreWebView2Settings;
// From here to the accelerator key entry, the identifiers name handler interfaces, the ones a host
// object's QueryInterface has to recognise.
extern const IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
extern const IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
extern const IID IID_ICoreWebView2WebMessageReceivedEventHandler;
extern const IID IID_ICoreWebView2PermissionRequestedEventHandler;
extern const IID IID_ICoreWebView2WebResourceRequestedEventHandler;
extern const IID IID_ICoreWebView2NavigationCompletedEventHandler;
extern const IID IID_ICoreWebView2AcceleratorKeyPressedEventHandler;
extern const IID IID_ICoreWebView2WebMessageReceivedEventArgs;
extern const IID IID_ICoreWebView2PermissionRequestedEventArgs;
