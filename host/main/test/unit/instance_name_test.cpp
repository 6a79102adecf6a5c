/*
 * Checks how an installation is named. FoldedFolder reduces the spellings of a folder to one text,
 * and InstanceNamesFor makes a digest of the user and that folder, from which both the lock's name
 * and the window mark are built. Two starts meet only if they arrive at the same names, so the
 * tests look both for spellings that must agree and for installations that must differ.
 */
#include "main/portable/instance_name.h"

#include <gtest/gtest.h>

#include <set>

namespace zelta::startup {
namespace {

TEST(FoldedFolder, OneSpellingPerFolder) {
  struct Case {
    const char* folder;
    const char* want;
  };
  // Folding lowers ASCII letters, turns slashes round, drops empty and "." parts and resolves
  // "..". A ".." cannot climb above a drive root or a network share, so C:\..\..\ZELTA gives
  // c:\zelta, while a relative path keeps its leading "..". C: and D:ZELTA gain no backslash,
  // since they are relative to the drive's current folder.
  const Case cases[] = {
      {R"(C:\Users\Amal\AppData\Local\ZELTA)", R"(c:\users\amal\appdata\local\zelta)"},
      {"C:/Users/Amal/AppData/Local/ZELTA", R"(c:\users\amal\appdata\local\zelta)"},
      {R"(C:\Users\\Amal\.\AppData\Local\\ZELTA\\)", R"(c:\users\amal\appdata\local\zelta)"},
      {R"(C:\Users\Amal\Desktop\..\AppData\Local\ZELTA)", R"(c:\users\amal\appdata\local\zelta)"},
      {R"(\\?\C:\Users\Amal\AppData\Local\ZELTA)", R"(c:\users\amal\appdata\local\zelta)"},
      {R"(C:\..\..\ZELTA)", R"(c:\zelta)"},
      {R"(C:\)", R"(c:\)"},
      {"C:", "c:"},
      {"D:ZELTA", "d:zelta"},
      {R"(\Users\ZELTA)", R"(\users\zelta)"},
      {R"(\\Server\Share\Users\ZELTA\)", R"(\\server\share\users\zelta)"},
      {R"(\\Server\\Share\..\..\ZELTA)", R"(\\server\share\zelta)"},
      {R"(\\?\UNC\Server\Share\ZELTA)", R"(\\server\share\zelta)"},
      {"ZELTA", "zelta"},
      {R"(.\ZELTA\)", "zelta"},
      {R"(..\x\..\ZELTA)", R"(..\zelta)"},
      // Letters outside ASCII keep their case; the Arabic ones have none.
      {"C:\\Users\\\xC3\x89lise\\\xD8\xB2\xD9\x84\xD8\xAA\xD8\xA7",
       "c:\\users\\\xC3\x89lise\\\xD8\xB2\xD9\x84\xD8\xAA\xD8\xA7"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedFolder(c.folder), c.want) << c.folder;
}

TEST(InstanceNames, LockAndMarkShareOneDigestOfUserAndFolder) {
  const InstanceNames n = InstanceNamesFor("S-1-5-21-1-2-3-1001", R"(C:\Users\Amal\AppData\Local\ZELTA)");
  const std::string prefix = "Local\\ZELTA-";
  // The prefix is followed by 64 lowercase hexadecimal digits, the length of a SHA-256 digest in
  // text.
  ASSERT_EQ(n.lock.size(), prefix.size() + 64);
  EXPECT_EQ(n.lock.substr(0, prefix.size()), prefix);
  EXPECT_EQ(n.lock.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos);
  // "Local\" is 6 characters long, so the mark is the lock's name without its namespace: "ZELTA-"
  // and the same digest.
  EXPECT_EQ(n.windowMark, n.lock.substr(6));
  // Not a digest of the folder alone: the user is part of it.
  EXPECT_NE(n.lock, InstanceNamesFor("", R"(C:\Users\Amal\AppData\Local\ZELTA)").lock);
}

TEST(InstanceNames, SameForSpellingsOfOneFolderDifferentOtherwise) {
  const char* user = "S-1-5-21-1-2-3-1001";
  const char* same[] = {
      R"(C:\Users\Amal\AppData\Local\ZELTA)",
      "c:/users/amal/appdata/local/zelta/",
      R"(\\?\C:\Users\Amal\AppData\Roaming\..\Local\ZELTA)",
  };
  for (const char* folder : same)
    EXPECT_EQ(InstanceNamesFor(user, folder).lock, InstanceNamesFor(user, same[0]).lock) << folder;

  struct Other {
    const char* user;
    const char* folder;
  };
  // The first entry is the reference and each other one departs from it in user or folder. In the
  // last, "...-100" and "1C:\..." would join to the same text as "...-1001" and "C:\..." if
  // nothing stood between them.
  const Other others[] = {
      {user, R"(C:\Users\Amal\AppData\Local\ZELTA)"},
      {"S-1-5-21-1-2-3-1002", R"(C:\Users\Amal\AppData\Local\ZELTA)"},
      {user, R"(C:\Users\Amal\AppData\Roaming\ZELTA)"},
      {user, R"(D:\Users\Amal\AppData\Local\ZELTA)"},
      {user, R"(C:\Users\Amal\AppData\Local\ZELTA2)"},
      // The separator between user and folder keeps the two apart.
      {"S-1-5-21-1-2-3-100", R"(1C:\Users\Amal\AppData\Local\ZELTA)"},
  };
  // A set drops duplicates, so its size equals the number of entries only when no two names
  // collide.
  std::set<std::string> names;
  for (const Other& o : others) names.insert(InstanceNamesFor(o.user, o.folder).lock);
  EXPECT_EQ(names.size(), std::size(others));
}

}  // namespace
}  // namespace zelta::startup
