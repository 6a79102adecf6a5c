// Prints facts about the application window for the Wine suites, as one JSON object:
//   zelta-window-facts.exe [wait-ms]
// Finds the top-level window of class "webview", waiting up to wait-ms (default 20000), and
// reports its title, the screen size, the largest window size the system allows (windows are
// cut down to it) and the window's rectangle.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const DWORD limit = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 20000;
  HWND w = nullptr;
  for (DWORD waited = 0; !(w = FindWindowW(L"webview", nullptr)) && waited < limit; waited += 50) {
    Sleep(50);
  }
  if (!w) {
    std::puts("null");
    return 1;
  }
  wchar_t title[512] = {};
  GetWindowTextW(w, title, 512);
  RECT r{};
  GetWindowRect(w, &r);
  std::printf("{\"title\":%s,\"screen\":[%d,%d],\"maxTrack\":[%d,%d],\"rect\":[%ld,%ld,%ld,%ld]}\n",
              JsonString(Utf8(title)).c_str(), GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN), GetSystemMetrics(SM_CXMAXTRACK),
              GetSystemMetrics(SM_CYMAXTRACK), r.left, r.top, r.right - r.left, r.bottom - r.top);
  std::fflush(stdout);
  return 0;
}
