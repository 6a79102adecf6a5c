// Looks at and acts on the application windows for the single-instance suite:
//   zelta-window-control.exe state [mark]
//                                       one JSON object: {"windows": top-level windows of class
//                                       "webview", "foreground": whether the foreground window
//                                       is one of them, "foregroundMarked": whether it carries
//                                       the window property <mark>, "iconic": whether the first
//                                       is minimised}
//   zelta-window-control.exe minimize   minimises the (first) window of class "webview"
//   zelta-window-control.exe cover      opens a window of its own, makes it the foreground one,
//                                       prints "cover: 1" and keeps it open
//   zelta-window-control.exe sid        prints the user's security identifier
//   zelta-window-control.exe hold <mutex> <mark>
//                                       holds the named mutex, opens a window of class
//                                       "webview" carrying the window property <mark>, prints
//                                       "held: 1" and keeps both
// The programs that keep something run until they are ended (at most two minutes).
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kAppClass[] = L"webview";
constexpr DWORD kKeepMs = 120000;

HWND FirstAppWindow(DWORD waitMs) {
  HWND w = nullptr;
  for (DWORD waited = 0; !(w = FindWindowW(kAppClass, nullptr)) && waited < waitMs; waited += 50)
    Sleep(50);
  return w;
}

bool IsAppWindow(HWND w) {
  wchar_t name[64] = {};
  return w && GetClassNameW(GetAncestor(w, GA_ROOT), name, 64) && std::wcscmp(name, kAppClass) == 0;
}

int State(const wchar_t* mark) {
  int count = 0;
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, kAppClass, nullptr));) ++count;
  HWND first = FindWindowW(kAppClass, nullptr);
  HWND front = GetForegroundWindow();
  const bool marked = front && mark && GetPropW(GetAncestor(front, GA_ROOT), mark);
  std::printf("{\"windows\":%d,\"foreground\":%s,\"foregroundMarked\":%s,\"iconic\":%s}\n",
              count, IsAppWindow(front) ? "true" : "false", marked ? "true" : "false",
              first && IsIconic(first) ? "true" : "false");
  return 0;
}

int Minimize() {
  HWND w = FirstAppWindow(20000);
  if (!w) return 1;
  ShowWindow(w, SW_MINIMIZE);
  for (int i = 0; i < 100 && !IsIconic(w); ++i) Sleep(50);
  return IsIconic(w) ? 0 : 1;
}

// Pumps the thread's messages for `ms` milliseconds.
void Keep(DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  while (GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

HWND OpenWindow(const wchar_t* cls, const wchar_t* title, int x) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, cls, title, WS_OVERLAPPEDWINDOW, x, 40, 500, 400, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  return w;
}

int Cover() {
  HWND w = OpenWindow(L"zelta-cover", L"cover", 200);
  for (int i = 0; i < 100 && GetForegroundWindow() != w; ++i) {
    SetForegroundWindow(w);
    Keep(50);
  }
  if (GetForegroundWindow() != w) return 1;
  std::puts("cover: 1");
  std::fflush(stdout);
  Keep(kKeepMs);
  return 0;
}

int Sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 1;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  LPSTR text = nullptr;
  if (!size || !GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    return 1;
  std::puts(text);
  return 0;
}

int Hold(const wchar_t* mutex, const wchar_t* mark) {
  HANDLE m = CreateMutexW(nullptr, TRUE, mutex);
  if (!m || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  HWND w = OpenWindow(kAppClass, L"held", 600);
  if (!SetPropW(w, mark, reinterpret_cast<HANDLE>(1))) return 1;
  std::puts("held: 1");
  std::fflush(stdout);
  Keep(kKeepMs);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"state") return State(argc > 2 ? argv[2] : nullptr);
  if (command == L"minimize") return Minimize();
  if (command == L"cover") return Cover();
  if (command == L"sid") return Sid();
  if (command == L"hold" && argc > 3) return Hold(argv[2], argv[3]);
  return 2;
}
