/*
 * Looks up an error code's system message, converts it to UTF-8 and trims its ending so the number
 * can follow.
 */
#include "view/win32/wide.h"

namespace zelta::win32 {

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the call store a new buffer's address through the cast pointer;
  // LocalFree must release it.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? FromWide(buffer) : std::string();
  if (buffer) LocalFree(buffer);
  // For code 5, "Access is denied.\r\n" ends up as "Access is denied (error 5)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  // Also reached when the lookup fails and n is 0.
  if (text.empty()) text = "system error";
  return text + " (error " + std::to_string(code) + ")";
}

}  // namespace zelta::win32
