#pragma once
// Access to the engine's loader library WebView2Loader.dll: the disk library found by the
// system's search, else the image the executable carries, mapped from memory once per process.
#include <windows.h>

#include <string>
#include <utility>

#include "portable/error.h"
#include "view/win32/webview2.h"

namespace zelta::loader {

// Reaches the loader library (the disk library, else the carried image) without calling it:
// the combined error of GetInstalledVersion when neither can be reached, else none.
Error ReachLibrary();

// The installed runtime's version (UTF-8). Empty text without error: no runtime installed.
std::pair<std::string, Error> GetInstalledVersion();

// Passes the four arguments to the library function of the same name. Returns its HRESULT and
// an error that is set only when no loader library could be reached (the HRESULT is then 0).
std::pair<HRESULT, Error> CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace zelta::loader
