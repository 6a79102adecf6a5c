/*
 * Carries the engine's callbacks over to the Chromium instance: an Invoke calls the matching
 * method through owner_ and passes its two arguments on unchanged. No state is kept here. The full
 * definition of Chromium is needed at this point, because the handlers' header only declares the
 * class.
 */
#include "view/engine/handlers.h"

#include "view/engine/chromium.h"

namespace zelta::engine {

// Every Invoke answers S_OK whatever the instance's operation did.
HRESULT EnvironmentCompletedHandler::Invoke(HRESULT result, ICoreWebView2Environment* env) {
  // The HRESULT of the forwarded call is dropped, so the engine does not learn of a failure; the
  // instance has to record whatever the start-up code should see.
  owner_->EnvironmentCompleted(result, env);
  return S_OK;
}
HRESULT ControllerCompletedHandler::Invoke(HRESULT result, ICoreWebView2Controller* ctrl) {
  owner_->CreateCoreWebView2ControllerCompleted(result, ctrl);
  return S_OK;
}
HRESULT WebMessageReceivedHandler::Invoke(ICoreWebView2* sender,
                                          ICoreWebView2WebMessageReceivedEventArgs* args) {
  owner_->MessageReceived(sender, args);
  return S_OK;
}
HRESULT PermissionRequestedHandler::Invoke(ICoreWebView2* sender,
                                           ICoreWebView2PermissionRequestedEventArgs* args) {
  owner_->PermissionRequested(sender, args);
  return S_OK;
}
HRESULT WebResourceRequestedHandler::Invoke(ICoreWebView2* sender,
                                            ICoreWebView2WebResourceRequestedEventArgs* args) {
  owner_->WebResourceRequested(sender, args);
  return S_OK;
}
HRESULT AcceleratorKeyPressedHandler::Invoke(ICoreWebView2Controller* sender,
                                             ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  owner_->AcceleratorKeyPressed(sender, args);
  return S_OK;
}
HRESULT NavigationCompletedHandler::Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) {
  owner_->NavigationCompleted(sender, args);
  return S_OK;
}

}  // namespace zelta::engine
