/*
 * Builds the view layer's messages by joining fixed English text with a caller's text or with an
 * HRESULT in hexadecimal. Hex does the number formatting in two styles: eight padded lower-case
 * digits by way of Hex8, and unpadded capitals in VersionQueryFailed.
 */
#include "portable/error_texts.h"

#include <cstdio>

namespace zelta::texts {

namespace {
// format must hold exactly one unsigned int conversion. The buffer has room for the eight digits a
// 32-bit value can need and the terminator.
std::string Hex(const char* format, std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(v));
  return buf;
}
std::string Join(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }
}  // namespace

// 5 gives "00000005", so codes keep one width.
std::string Hex8(std::uint32_t code) { return Hex("%08x", code); }

std::string LoaderUnreachable(std::string_view diskFailure, std::string_view memoryFailure) {
  return "Unable to load WebView2Loader.dll from disk: " + std::string(diskFailure) +
         " -- or from memory: " + std::string(memoryFailure);
}

std::string VersionQueryFailed(std::uint32_t hresult) {
  // No padding here: 5 gives "5" and 0x8007000e gives "8007000E".
  return Join("GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x", Hex("%X", hresult));
}

std::string CoInitializeFailed(std::uint32_t hresult) {
  return Join("Warning: CoInitializeEx call failed: E=", Hex8(hresult));
}

std::string LoaderCallFailed(std::string_view error) { return Join("Error calling Webview2Loader: ", error); }

std::string EnvironmentRequestRefused(std::uint32_t hresult) { return Join("Result: ", Hex8(hresult)); }

std::string EnvironmentFailed(std::uint32_t hresult) {
  return Join("Creating environment failed with ", Hex8(hresult));
}

std::string ControllerFailed(std::uint32_t hresult) {
  return Join("Creating controller failed with ", Hex8(hresult));
}

std::string InvalidRpcMessage(std::string_view parserError) {
  return Join("invalid RPC message: ", parserError);
}

std::string EngineCallFailed(std::string_view what, std::uint32_t hresult) {
  // The joined right-hand string is a temporary that lives until the end of this statement; Join
  // copies it before then.
  return Join(what, " failed with HRESULT 0x" + Hex8(hresult));
}

}  // namespace zelta::texts
