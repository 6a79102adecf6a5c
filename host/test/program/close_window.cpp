// Finds a top-level window of class "webview" with the given title and posts WM_CLOSE to it,
// as the title bar's close button does. Waits up to the given number of milliseconds.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const DWORD limit = argc > 2 ? std::stoul(argv[2]) : 20000;
  for (DWORD waited = 0; waited < limit; waited += 50) {
    if (HWND w = FindWindowW(L"webview", argv[1])) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      return 0;
    }
    Sleep(50);
  }
  return 1;
}
