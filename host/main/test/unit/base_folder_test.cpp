/*
 * Checks the order of choice for the base folder: local wins over roaming, roaming serves when
 * local is empty, and with neither the relative path ZELTA remains.
 */
#include "main/portable/base_folder.h"

#include <gtest/gtest.h>

namespace zelta::startup {
namespace {
namespace fs = std::filesystem;

TEST(BaseFolder, LocalThenRoamingThenRelative) {
  struct Case {
    fs::path local, roaming, want;
  };
  const Case cases[] = {
      {"/l", "/r", fs::path("/l") / "ZELTA"},
      {"", "/r", fs::path("/r") / "ZELTA"},
      {"", "", "ZELTA"},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseFolderFrom(c.local, c.roaming), c.want);
}

}  // namespace
}  // namespace zelta::startup
