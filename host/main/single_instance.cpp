#include "main/single_instance.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "main/portable/file_io.h"
#include "portable/diag_log.h"
#include "view/webview.h"
#include "view/win32/wide.h"

namespace zelta::startup {
namespace {

// Between two looks for the holder's window.
constexpr DWORD kLookEveryMs = 100;

// The names are ASCII.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The security identifier of the process's user as text ("S-1-5-21-..."); empty when the
// token cannot be read.
std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::string sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  LPWSTR text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
    sid = win32::FromWide(text);
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

// The folder as a full path: relative to the current folder when it is relative.
std::filesystem::path FullPath(const std::filesystem::path& folder) {
  const std::wstring& given = folder.native();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(given.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0) return folder;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

// The installation's marked top-level window, or null.
HWND MarkedWindow(const std::wstring& mark) {
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, view::kWindowClass, nullptr));) {
    if (GetPropW(w, mark.c_str())) return w;
  }
  return nullptr;
}

// Restores the window when it is minimised and makes it (or the dialog it has open) the
// foreground window. This start was just launched by the user, so the system lets it hand the
// foreground on; the window's own process may take it as well from now on.
void BringForward(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process) AllowSetForegroundWindow(process);
  // Asynchronous: a window whose thread is busy must not hold this start up.
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  HWND popup = GetLastActivePopup(window);
  SetForegroundWindow(popup && IsWindowVisible(popup) ? popup : window);
}

}  // namespace

InstanceNames InstanceNamesOf(const std::filesystem::path& base) {
  return InstanceNamesFor(UserSid(), PathText(FullPath(base)));
}

bool HoldInstance(const std::filesystem::path& base) {
  const InstanceNames names = InstanceNamesOf(base);
  const std::wstring mark = Wide(names.windowMark);
  // Never closed: the system lets go of the mutex when this process ends, however it ends.
  HANDLE lock = CreateMutexW(nullptr, FALSE, Wide(names.lock).c_str());
  // Refused access: the lock exists, made by a start under another token of this user (an
  // elevated one); only its window can be looked for.
  const bool refused = !lock && GetLastError() == ERROR_ACCESS_DENIED;
  if (!lock && !refused) {
    diag::Log("instance lock " + names.lock + ": " + win32::SystemErrorText(GetLastError()));
    return true;
  }
  const ULONGLONG until = GetTickCount64() + kInstanceWaitMs;
  for (DWORD wait = 0;; wait = kLookEveryMs) {
    if (refused) {
      Sleep(wait);
    } else {
      const DWORD got = WaitForSingleObject(lock, wait);
      if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return true;
      if (got != WAIT_TIMEOUT) return true;  // a failed wait leaves nothing to wait for
    }
    if (HWND window = MarkedWindow(mark)) {
      BringForward(window);
      return false;
    }
    if (GetTickCount64() >= until) return false;
  }
}

void MarkInstanceWindow(HWND window, const std::filesystem::path& base) {
  SetPropW(window, Wide(InstanceNamesOf(base).windowMark).c_str(), reinterpret_cast<HANDLE>(1));
}

}  // namespace zelta::startup
