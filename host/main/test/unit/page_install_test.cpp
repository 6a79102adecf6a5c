/*
 * Checks EnsureHTML, which puts the carried page into the application folder, and HashOfFile,
 * which reads a file's digest. The fixture gives each test a temporary base folder, a small page
 * and its true digest. The tests go from a first install through an intact page and damaged ones
 * to the failures, where the error text starts with the step that failed.
 */
#include "main/portable/page_install.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/portable/sha256.h"
#include "temp_folder.h"

namespace zelta::startup {
namespace {
namespace fs = std::filesystem;

using testing::Slurp;

// Truncates first, so the file holds exactly these bytes whatever was there before.
void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Members are initialised in the order they are declared: digest_ is computed from page_, and the
// paths are built from base_, so neither source may move below its users. The application folder
// itself is not created here; tests that need it make it or let EnsureHTML do so.
class EnsureHTMLTest : public ::testing::Test {
 protected:
  const std::string page_ = "<!doctype html><title>\xd8\xb2\xd9\x84\xd8\xaa\xd8\xa7</title>\n";
  const std::string digest_ = Sha256Hex(page_);
  testing::TempFolder base_;
  const fs::path app_ = base_.path() / "app";
  const fs::path target_ = app_ / "zelta.html";
  const fs::path temp_ = app_ / "zelta.html.tmp";
};

TEST_F(EnsureHTMLTest, CleanProfileGetsFoldersAndPage) {
  InstallResult r = EnsureHTML(base_.path() / "deeper" / "app", page_, digest_);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.page, base_.path() / "deeper" / "app" / "zelta.html");
  EXPECT_EQ(Slurp(r.page), page_);
  EXPECT_FALSE(fs::exists(base_.path() / "deeper" / "app" / "zelta.html.tmp"));
}

TEST_F(EnsureHTMLTest, InstalledPageIsLeftUntouched) {
  ASSERT_TRUE(EnsureHTML(app_, page_, digest_).ok());
  // Two days back, so that a rewrite of the page would show as a clearly newer time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(target_, old);
  InstallResult r = EnsureHTML(app_, page_, digest_);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(fs::last_write_time(target_), old);
  EXPECT_FALSE(fs::exists(temp_));
}

TEST_F(EnsureHTMLTest, DamagedOrStaleFilesAreReplaced) {
  struct Case {
    const char* name;
    std::string installed;  // what zelta.html holds before, when hasInstalled
    bool hasInstalled;
    std::string staleTemp;  // a zelta.html.tmp left behind
    bool hasTemp;
  };
  // "edited" begins with the whole right page, so a comparison of the beginning would miss it. The
  // stale temporary file is far longer than the page: written over without truncation, it would
  // leave a tail of q's in the installed file. The flags tell an empty file from an absent one.
  const Case cases[] = {
      {"edited", page_ + "<script>x</script>", true, "", false},
      {"truncated", page_.substr(0, 10), true, "", false},
      {"empty", "", true, "", false},
      {"stale temp only", "", false, std::string(100000, 'q'), true},
      {"old page and longer stale temp", "old", true, std::string(100000, 'q'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_);
    fs::create_directories(app_);
    if (c.hasInstalled) Put(target_, c.installed);
    if (c.hasTemp) Put(temp_, c.staleTemp);
    InstallResult r = EnsureHTML(app_, page_, digest_);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(Slurp(target_), page_);
    EXPECT_FALSE(fs::exists(temp_));
  }
}

TEST_F(EnsureHTMLTest, FolderThatCannotBeCreatedIsAnError) {
  // A file occupies the folder's name, so creating the folder fails and the error has to name the
  // path.
  Put(app_, "a file where the folder belongs");
  InstallResult r = EnsureHTML(app_, page_, digest_);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind("mkdir ", 0), 0u) << r.error;
  EXPECT_NE(r.error.find(app_.string()), std::string::npos) << r.error;
}

TEST_F(EnsureHTMLTest, PageThatCannotBeMovedIntoPlaceIsAnError) {
  // The page is written to the temporary file without trouble; only the move onto a non-empty
  // folder fails.
  fs::create_directories(target_ / "sub");  // a folder, not removable by a file delete
  InstallResult r = EnsureHTML(app_, page_, digest_);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind("rename ", 0), 0u) << r.error;
}

TEST_F(EnsureHTMLTest, WrittenPageWithTheWrongDigestIsAnError) {
  // Has a digest's length but does not match page_. The mismatch is reported after the page was
  // moved into place, and the file stays there.
  const std::string expected(64, '0');
  InstallResult r = EnsureHTML(app_, page_, expected);
  EXPECT_EQ(r.error, "html hash " + digest_ + " != " + expected);
  EXPECT_EQ(Slurp(target_), page_);
}

TEST(HashOfFile, DigestOrReadError) {
  testing::TempFolder dir;
  Put(dir.path() / "f", "abc");
  HashResult ok = HashOfFile(dir.path() / "f");
  EXPECT_EQ(ok.digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(ok.error.empty());

  // An unreadable file gives an empty digest along with the error, so the digest alone already
  // tells failure from success.
  HashResult missing = HashOfFile(dir.path() / "absent");
  EXPECT_TRUE(missing.digest.empty());
  EXPECT_EQ(missing.error.rfind("open ", 0), 0u) << missing.error;
}

}  // namespace
}  // namespace zelta::startup
