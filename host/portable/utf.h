#pragma once
// UTF-8 <-> UTF-16 conversion without platform calls.
#include <string>
#include <string_view>

#include "portable/error.h"

namespace zelta {

// Strict conversion: invalid UTF-8 and NUL bytes (which would cut a wide C string short) are
// errors; the error text names the byte offset.
std::pair<std::u16string, Error> Utf8ToUtf16(std::string_view text);

// Lenient conversion: an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace zelta
