/*
 * Converts between UTF-8 and UTF-16 by code point. Utf8ToUtf16 decodes and checks one sequence at
 * a time and gives up at the first bad one, returning an empty string with the error; Utf16ToUtf8
 * has no failure result and encodes through AppendUtf8.
 */
#include "portable/utf.h"

namespace zelta {

namespace {

Error BadByte(const char* what, size_t offset) {
  return MakeError(std::string(what) + " at byte " + std::to_string(offset));
}

// Picks the shortest form, one to four bytes: U+20AC becomes E2 82 AC. cp must not exceed
// 0x10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::pair<std::u16string, Error> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as no sequence gives more units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == 0) return {{}, BadByte("NUL character", i)};
    int extra;
    char32_t cp;
    char32_t min;
    // The lead byte tells how many bytes follow; min is the smallest code point that needs this
    // length.
    if (b0 < 0x80) {
      extra = 0, cp = b0, min = 0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
      return {{}, BadByte("invalid UTF-8", i)};
    }
    // Must come before the loop below, which reads up to index i + extra.
    if (i + extra >= text.size() && extra > 0) {
      return {{}, BadByte("truncated UTF-8 sequence", i)};
    }
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return {{}, BadByte("invalid UTF-8", i)};
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and encoded surrogates. C0 AF, for example,
    // decodes to 0x2F, below the minimum of 0x80 for two bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return {{}, BadByte("invalid UTF-8", i)};
    }
    if (cp >= 0x10000) {
      // Splits the 20 bits left into two halves: U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return {std::move(out), std::nullopt};
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cu = text[i];
    // Only a high surrogate directly followed by a low one forms a pair and uses up two units; a
    // lone one uses up one, so the next unit is still read on its own.
    if (cu >= 0xD800 && cu <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((cu - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (cu >= 0xD800 && cu <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, cu);
    }
  }
  return out;
}

}  // namespace zelta
