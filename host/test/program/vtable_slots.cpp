// Checks that the declared WebView2 interfaces put every method the host calls in the vtable
// slot the published interface definitions give it (IUnknown's three methods are slots 0-2).
#include <cstdio>
#include <cstring>

#include "view/win32/webview2.h"

namespace {

// Slot of a virtual method from its pointer-to-member (Itanium C++ ABI: vtable byte offset + 1).
template <class M>
long Slot(M method) {
  // The Itanium layout is two words, a pointer field and a this-adjustment; an ABI with a
  // different size stops the build here instead of yielding wrong slots.
  static_assert(sizeof(M) == 2 * sizeof(void*));
  std::ptrdiff_t raw;
  std::memcpy(&raw, &method, sizeof raw);
  // For a virtual method the pointer field is 1 plus the byte offset. With 8-byte pointers slot 3
  // sits at offset 24, so raw is 25 and (25 - 1) / 8 gives 3.
  return static_cast<long>((raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

int failures = 0;

// Counts a mismatch and carries on, so one run lists every slot that differs.
void Expect(const char* name, long actual, long expected) {
  if (actual == expected) return;
  std::printf("%s: slot %ld, expected %ld\n", name, actual, expected);
  ++failures;
}

// The method name must not be overloaded in the interface, or the template argument of Slot cannot
// be deduced.
#define SLOT(Iface, method, expected) Expect(#Iface "::" #method, Slot(&Iface::method), expected)

}  // namespace

int main() {
  SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3);

  SLOT(ICoreWebView2Controller, put_Bounds, 6);
  SLOT(ICoreWebView2Controller, MoveFocus, 12);
  SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19);
  SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23);
  SLOT(ICoreWebView2Controller, get_CoreWebView2, 25);

  SLOT(ICoreWebView2, get_Settings, 3);
  SLOT(ICoreWebView2, Navigate, 5);
  SLOT(ICoreWebView2, add_NavigationCompleted, 15);
  SLOT(ICoreWebView2, add_PermissionRequested, 23);
  SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27);
  SLOT(ICoreWebView2, ExecuteScript, 29);
  SLOT(ICoreWebView2, add_WebMessageReceived, 34);
  SLOT(ICoreWebView2, add_WebResourceRequested, 55);
  SLOT(ICoreWebView2, remove_WindowCloseRequested, 60);
  // Slots run on through inheritance, so a method missing from a base declaration would shift the
  // numbers checked here too.
  SLOT(ICoreWebView2_2, get_Environment, 67);
  SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, 71);

  SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12);
  SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14);

  SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3);
  SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5);
  SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri, 3);
  SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind, 4);
  SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State, 7);

  SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3);
  SLOT(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, 3);

  std::printf("%s\n", failures ? "FAILED" : "all slots as published");
  return failures ? 1 : 0;
}
