#pragma once
// UTF-8 <-> wide-character helpers for Win32 calls (wchar_t is UTF-16 on Windows).
#include <windows.h>

#include <string>
#include <string_view>

#include "portable/error.h"
#include "portable/utf.h"

namespace zelta::win32 {

inline std::pair<std::wstring, Error> ToWide(std::string_view text) {
  auto [u16, err] = Utf8ToUtf16(text);
  if (err) return {{}, err};
  return {std::wstring(u16.begin(), u16.end()), std::nullopt};
}

inline std::string FromWide(const wchar_t* text) {
  if (!text) return {};
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), wcslen(text)));
}

// The system's message text for a Win32 error code, with the code itself.
std::string SystemErrorText(DWORD code);

}  // namespace zelta::win32
