// Splitting open requests from other page messages, and which addresses the shell may open.
#include "portable/open_request.h"

#include <gtest/gtest.h>

namespace zelta {
namespace {

TEST(OpenRequest, SplitsThePrefixExactly) {
  struct Case {
    const char* text;
    // nullopt means the text is no open request, which differs from an empty address: "open:"
    // still counts as a request, with the address "".
    std::optional<std::string_view> address;
  } kCases[] = {
      {"open:https://wa.me/201?text=%D8%A7", "https://wa.me/201?text=%D8%A7"},
      {"open:x", "x"},
      {"open:", ""},
      {"open:undefined", "undefined"},
      {"open:open:y", "open:y"},
      {"Open:x", std::nullopt},
      {"OPEN:x", std::nullopt},
      {"open", std::nullopt},
      {"", std::nullopt},
      {" open:x", std::nullopt},
      {"{\"id\":1}", std::nullopt},
  };
  // The prefix is matched case-sensitively and removed once, so "open:open:y" leaves "open:y".
  for (const auto& c : kCases) EXPECT_EQ(OpenRequestAddress(c.text), c.address) << c.text;
}

// Splitting and allowing are separate steps: "open:undefined" yields the address "undefined",
// which is refused here for lack of an accepted scheme. A colon alone is not enough either, as the
// drive path and "ms-settings:" show; the case of the scheme does not matter.
TEST(OpenRequest, OnlyWebAndMailAddressesAreOpenable) {
  struct Case {
    const char* address;
    bool openable;
  } kCases[] = {
      {"https://wa.me/201001234567?text=x", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://example.com", true},
      {"mailto:shop@example.com", true},
      {"", false},
      {"x", false},
      {"undefined", false},
      {"https", false},
      {"C:\\Windows\\System32\\cmd.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"file:///C:/Windows/notepad.exe", false},
      {"ms-settings:", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsOpenableAddress(c.address), c.openable) << c.address;
}

}  // namespace
}  // namespace zelta
