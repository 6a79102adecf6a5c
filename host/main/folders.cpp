/*
 * Asks Windows for environment values and the executable's path, retrying with a larger buffer
 * until the text fits.
 */
#include "main/folders.h"

#include <windows.h>

#include <string>

#include "main/portable/base_folder.h"

namespace zelta::startup {
namespace {

std::wstring Environment(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    // A value of 300 characters returns 301 here, and the next round returns 300, which fits.
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

}  // namespace

std::filesystem::path BaseFolder() {
  return BaseFolderFrom(Environment(L"LOCALAPPDATA"), Environment(L"AppData"));
}

std::filesystem::path ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    // A truncated path fills the whole buffer, so only a smaller n proves the path complete.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace zelta::startup
