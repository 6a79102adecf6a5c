/*
 * Builds COM callback objects from one template and one macro. The base class answers the IUnknown
 * calls and keeps the pointer back to the instance; a class made by the macro adds only its
 * Invoke.
 */
#pragma once
// The engine instance's seven handler objects. They are owned by the instance for the life of
// the process, so AddRef and Release count nothing; Invoke forwards to the instance and
// answers S_OK.
#include "view/win32/webview2.h"

namespace zelta::engine {

// A declaration is enough for a pointer, and including chromium.h here would be circular, since it
// holds these handlers by value.
class Chromium;

template <class Interface, const IID& kIid>
class HandlerBase : public Interface {
 public:
  explicit HandlerBase(Chromium* owner) : owner_(owner) {}
  // Not copyable: the engine is given the object's address, and a copy would be a different COM
  // object.
  HandlerBase(const HandlerBase&) = delete;
  HandlerBase& operator=(const HandlerBase&) = delete;

  // Answers for IUnknown and the one callback interface; other requests get a null pointer and
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIid)) {
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The constant count means that a reference held by the engine does not keep the object alive;
  // its owner must outlive such use.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

 protected:
  Chromium* owner_;
};

// A and B are the types of Invoke's two arguments, and the interface's IID name is formed by
// pasting IID_ before its name.
#define ZELTA_HANDLER(Name, Interface, A, B)                                        \
  class Name final : public HandlerBase<Interface, IID_##Interface> {              \
   public:                                                                          \
    using HandlerBase::HandlerBase;                                                 \
    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override;                            \
  };

ZELTA_HANDLER(EnvironmentCompletedHandler, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
              HRESULT, ICoreWebView2Environment*)
ZELTA_HANDLER(ControllerCompletedHandler, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
              HRESULT, ICoreWebView2Controller*)
ZELTA_HANDLER(WebMessageReceivedHandler, ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*)
ZELTA_HANDLER(PermissionRequestedHandler, ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2PermissionRequestedEventArgs*)
ZELTA_HANDLER(WebResourceRequestedHandler, ICoreWebView2WebResourceRequestedEventHandler,
              ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*)
ZELTA_HANDLER(AcceleratorKeyPressedHandler, ICoreWebView2AcceleratorKeyPressedEventHandler,
              ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*)
ZELTA_HANDLER(NavigationCompletedHandler, ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationCompletedEventArgs*)

#undef ZELTA_HANDLER

}  // namespace zelta::engine
