/*
 * Checks that WriteIcon creates zelta.ico only where nothing of that name exists, and that it
 * returns the icon's path in each case, even when the write fails.
 */
#include "main/portable/icon_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace zelta::startup {
namespace {
namespace fs = std::filesystem;

using testing::Slurp;

TEST(IconFile, WrittenWhenAbsentNeverReplaced) {
  testing::TempFolder dir;
  // The length is spelled out because the bytes start with NUL: four escaped bytes and "icon" make
  // 8, where a plain C string would end at once.
  const std::string icon("\0\0\1\0icon", 8);
  fs::path p = WriteIcon(dir.path(), icon);
  EXPECT_EQ(p, dir.path() / "zelta.ico");
  EXPECT_EQ(Slurp(p), icon);

  std::ofstream(p, std::ios::binary | std::ios::trunc) << "edited by the user";
  EXPECT_EQ(WriteIcon(dir.path(), icon), p);
  EXPECT_EQ(Slurp(p), "edited by the user");

  fs::remove(p);
  fs::create_directories(p);  // something that is not a file is still "present"
  EXPECT_EQ(WriteIcon(dir.path(), icon), p);
  EXPECT_TRUE(fs::is_directory(p));
}

TEST(IconFile, WriteFailureIsIgnored) {
  testing::TempFolder dir;
  // The parent folders do not exist and WriteIcon does not create them, so the write has to fail.
  const fs::path missing = dir.path() / "no" / "such" / "folder";
  EXPECT_EQ(WriteIcon(missing, "icon"), missing / "zelta.ico");
  EXPECT_FALSE(fs::exists(missing / "zelta.ico"));
}

}  // namespace
}  // namespace zelta::startup
