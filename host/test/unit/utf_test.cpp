// UTF-8 <-> UTF-16 conversion of texts handed to and taken from the engine.
#include "portable/utf.h"

#include <gtest/gtest.h>

namespace zelta {
namespace {

TEST(Utf, RoundTripsArabicAndAstralText) {
  const std::string text = "زلتا - نظام الحسابات والمخازن \U0001F600 ج.م";
  auto [u16, err] = Utf8ToUtf16(text);
  ASSERT_FALSE(err);
  EXPECT_EQ(u16.substr(0, 4), u"زلتا");
  EXPECT_EQ(Utf16ToUtf8(u16), text);
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_EQ(Utf8ToUtf16("\U0001F600").first, (std::u16string{0xD83D, 0xDE00}));
}

TEST(Utf, StrictConversionRejectsBadInputWithItsOffset) {
  struct Case {
    std::string text;
    // The offset names the start of the bad sequence, not the end of the input: "ok\xe2\x82"
    // reports byte 2.
    const char* error;
  } kCases[] = {
      {std::string("ab\0cd", 5), "NUL character at byte 2"},  // would cut the wide string short
      {"a\xff", "invalid UTF-8 at byte 1"},
      {"\xc3", "truncated UTF-8 sequence at byte 0"},
      {"\xc0\xaf", "invalid UTF-8 at byte 0"},          // overlong
      {"\xed\xa0\x80", "invalid UTF-8 at byte 0"},      // encoded surrogate
      {"\xf4\x90\x80\x80", "invalid UTF-8 at byte 0"},  // beyond U+10FFFF
      {"ok\xe2\x82", "truncated UTF-8 sequence at byte 2"},
  };
  for (const auto& c : kCases) {
    auto [u16, err] = Utf8ToUtf16(c.text);
    // ASSERT leaves the test before err is dereferenced below.
    ASSERT_TRUE(err) << c.error;
    EXPECT_EQ(err->text, c.error);
  }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharacters) {
  // Each lone surrogate becomes U+FFFD, the bytes EF BF BD. The literal is split before b because
  // the hex escape would otherwise take b as a further digit.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zelta
