// The view layer's error and log texts, and the diagnostic log's line format.
#include <gtest/gtest.h>

#include "portable/diag_log.h"
#include "portable/error_texts.h"

namespace zelta {
namespace {

// The hex style differs by text: the version query prints 0x and capitals, while the environment
// failure prints lower-case digits without a prefix, so 0x8007000E becomes 8007000e.
TEST(ErrorTexts, FormatsCodesAsTheLogExpects) {
  EXPECT_EQ(texts::VersionQueryFailed(0x80004005u),
            "GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x80004005");
  // No zero padding in this text: 1 stays 0x1.
  EXPECT_EQ(texts::VersionQueryFailed(0x1u),
            "GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x1");
  EXPECT_EQ(texts::VersionQueryFailed(0x8007000Eu),
            "GetAvailableCoreWebView2BrowserVersionString returned HRESULT 0x8007000E");
  EXPECT_EQ(texts::CoInitializeFailed(0x80010106u), "Warning: CoInitializeEx call failed: E=80010106");
  // Here the code is padded to eight digits, so 5 becomes 00000005.
  EXPECT_EQ(texts::EnvironmentRequestRefused(0x5u), "Result: 00000005");
  EXPECT_EQ(texts::EnvironmentFailed(0x8007000Eu), "Creating environment failed with 8007000e");
  EXPECT_EQ(texts::ControllerFailed(0x80004004u), "Creating controller failed with 80004004");
  EXPECT_EQ(texts::LoaderCallFailed("boom"), "Error calling Webview2Loader: boom");
  EXPECT_EQ(texts::InvalidRpcMessage("unexpected end of JSON input"),
            "invalid RPC message: unexpected end of JSON input");
  EXPECT_EQ(texts::LoaderUnreachable("Module not found (error 126)", "image is not an x64 library"),
            "Unable to load WebView2Loader.dll from disk: Module not found (error 126) -- or from "
            "memory: image is not an x64 library");
}

// std::tm counts years from 1900 and months from 0, so tm_mon 0 has to print as 01. Day, hour,
// minute and second are single digits to check their zero padding.
TEST(DiagLog, LinesStartWithLocalDateAndTime) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(diag::FormatLine(t, "Result: 80070005"), "2026/01/05 07:03:09 Result: 80070005\n");
  // A text that already ends in a line feed gets no second one.
  EXPECT_EQ(diag::FormatLine(t, "already ended\n"), "2026/01/05 07:03:09 already ended\n");
}

}  // namespace
}  // namespace zelta
