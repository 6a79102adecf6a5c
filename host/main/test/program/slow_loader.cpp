// A stand-in for WebView2Loader.dll whose version query takes its time, for the runtime
// check's time limit. ZELTA_SLOW_LOADER_DELAY_MS sets the delay of the version query (which then
// reports a version); environment creation is refused, after a line "create" is appended to
// the file ZELTA_SLOW_LOADER_LOG, so a test can see whether the start-up went that far.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

DWORD EnvNumber(const wchar_t* name) {
  wchar_t text[32] = {};
  return GetEnvironmentVariableW(name, text, 32) ? std::wcstoul(text, nullptr, 10) : 0;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  Sleep(EnvNumber(L"ZELTA_SLOW_LOADER_DELAY_MS"));
  static const wchar_t kVersion[] = L"120.0.2210.91";
  *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kVersion));
  if (*version) std::memcpy(*version, kVersion, sizeof kVersion);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
  wchar_t log[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"ZELTA_SLOW_LOADER_LOG", log, MAX_PATH)) {
    if (FILE* f = _wfopen(log, L"ab")) {
      std::fputs("create\n", f);
      std::fclose(f);
    }
  }
  return E_FAIL;
}
