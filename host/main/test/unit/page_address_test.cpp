/*
 * Checks the addresses under which the page is opened, through the virtual host or as a file, and
 * the list of origins that count as the application's own.
 */
#include "main/portable/page_address.h"

#include <gtest/gtest.h>

namespace zelta::startup {
namespace {

TEST(PageAddress, VirtualHostAndFileForms) {
  EXPECT_EQ(VirtualHostPageAddress("zelta.example"), "https://zelta.example/zelta.html");
  EXPECT_EQ(FilePageAddress("C:\\Users\\x\\AppData\\Local\\ZELTA\\app\\zelta.html"),
            "file:///C:/Users/x/AppData/Local/ZELTA/app/zelta.html");
  // No escaping besides the slashes: the engine is handed the path as it stands.
  EXPECT_EQ(FilePageAddress("C:\\a b\\%41\\zelta.html"), "file:///C:/a b/%41/zelta.html");
}

TEST(PageAddress, AppOriginsCoverTheFileAddressAsTheEngineReportsIt) {
  struct Case {
    const char* path;
    // The host's origin comes first, then the file address as written, then its percent-encoded
    // form if that differs. A space becomes %20 and the UTF-8 bytes D8 B2 become %D8%B2; a plain
    // path needs no escaping and yields two entries, not three.
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"C:\\Users\\x\\ZELTA\\app\\zelta.html",
       {"https://zelta.example/", "file:///C:/Users/x/ZELTA/app/zelta.html"}},
      {"C:\\Users\\Ahmed Ali\\ZELTA\\app\\zelta.html",
       {"https://zelta.example/", "file:///C:/Users/Ahmed Ali/ZELTA/app/zelta.html",
        "file:///C:/Users/Ahmed%20Ali/ZELTA/app/zelta.html"}},
      {"C:\\Users\\\xd8\xb2\\zelta.html",  // an Arabic user name
       {"https://zelta.example/", "file:///C:/Users/\xd8\xb2/zelta.html",
        "file:///C:/Users/%D8%B2/zelta.html"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AppOrigins("zelta.example", c.path), c.want) << c.path;
}

}  // namespace
}  // namespace zelta::startup
