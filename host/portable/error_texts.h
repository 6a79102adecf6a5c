#pragma once
// The view layer's diagnostic and error texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta::texts {

// 8 lower-case hexadecimal digits ("%08x").
std::string Hex8(std::uint32_t code);

// "Unable to load WebView2Loader.dll from disk: %s -- or from memory: %s"
std::string LoaderUnreachable(std::string_view diskFailure, std::string_view memoryFailure);
// "GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x%X"
std::string VersionQueryFailed(std::uint32_t hresult);
// "Warning: CoInitializeEx call failed: E=%08x"
std::string CoInitializeFailed(std::uint32_t hresult);
// "Error calling Webview2Loader: %s"
std::string LoaderCallFailed(std::string_view error);
// "Result: %08x"
std::string EnvironmentRequestRefused(std::uint32_t hresult);
// "Creating environment failed with %08x"
std::string EnvironmentFailed(std::uint32_t hresult);
// "Creating controller failed with %08x"
std::string ControllerFailed(std::uint32_t hresult);
// "invalid RPC message: %s"
std::string InvalidRpcMessage(std::string_view parserError);
// Text of a failed engine call: "<what> failed with HRESULT 0x%08x".
std::string EngineCallFailed(std::string_view what, std::uint32_t hresult);

}  // namespace zelta::texts
