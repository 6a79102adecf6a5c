/*
 * Checks the report's text: the self-test and probe lines word for word, how Report writes them to
 * selftest.txt, and the timestamp they open with. The lines are built by functions that touch no
 * file, so most cases compare strings; the file tests use a temporary folder.
 */
#include "main/portable/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "main/portable/local_time.h"
#include "temp_folder.h"

namespace zelta::startup {
namespace {
namespace fs = std::filesystem;

using testing::Slurp;

TEST(ReportLines, SelfTestLinesInOrder) {
  // Both digests are the same 64 letters, which is what makes the match line true.
  SelfTestFacts f{"2026-01-02T03:04:05+02:00", "C:\\x\\zelta.exe", "C:\\b\\ZELTA\\app\\zelta.html",
                  std::string(64, 'a'), std::string(64, 'a'), "C:\\b\\ZELTA"};
  const std::vector<std::string> expected = {
      "time: 2026-01-02T03:04:05+02:00",
      "exe: C:\\x\\zelta.exe",
      "html: C:\\b\\ZELTA\\app\\zelta.html",
      "html sha256: " + std::string(64, 'a'),
      "html expected: " + std::string(64, 'a'),
      "html match: true",
      "localappdata: C:\\b\\ZELTA",
  };
  EXPECT_EQ(SelfTestLines(f), expected);

  f.htmlSha256 = "";  // the installed page could not be read
  // Positions count from 0: 3 is the page's hash and 5 the match. The hash line stays in place
  // with nothing after the colon, so the report keeps its seven lines.
  EXPECT_EQ(SelfTestLines(f)[3], "html sha256: ");
  EXPECT_EQ(SelfTestLines(f)[5], "html match: false");
}

TEST(ReportLines, ProbeAndFailureLines) {
  // An error text, not an empty version, is what brings up NOT INSTALLED. The mapping has three
  // states, with nullopt for an engine that lacks the interface.
  const std::pair<std::string, std::string> cases[] = {
      {RuntimeLine("120.0.2210.91", std::nullopt), "webview2 runtime: 120.0.2210.91"},
      {RuntimeLine("", std::nullopt), "webview2 runtime: "},
      {RuntimeLine("", std::string("no loader")), "webview2 runtime: NOT INSTALLED (no loader)"},
      {StartLine(true), "webview2 start: true"},
      {StartLine(false), "webview2 start: false"},
      {MappingLine(true), "host mapping: true"},
      {MappingLine(false), "host mapping: false"},
      {MappingLine(std::nullopt), "host mapping: no ICoreWebView2_3"},
      {InstallFailedLine("mkdir X: File exists"), "html: FAILED mkdir X: File exists"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ReportFile, AppendsLinesWithBareLineFeeds) {
  testing::TempFolder dir;
  const fs::path base = dir.path() / "new" / "ZELTA";  // created by the writer
  Report(base, {"a: 1", "b: \xd8\xb2"});
  // A second call must add to the file and leave the first two lines alone.
  Report(base, {"html: FAILED x"});
  EXPECT_EQ(Slurp(base / "selftest.txt"), "a: 1\nb: \xd8\xb2\nhtml: FAILED x\n");
}

TEST(ReportFile, UnwritableReportIsDroppedQuietly) {
  testing::TempFolder dir;
  // A folder cannot be opened for writing as a file, so Report fails here and has to return
  // without throwing.
  fs::create_directories(dir.path() / "selftest.txt");  // a folder in the file's place
  Report(dir.path(), {"a: 1"});
  EXPECT_TRUE(fs::is_directory(dir.path() / "selftest.txt"));
}

TEST(LocalTime, Rfc3339Forms) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 126 and 0 stand for January 2026.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // Offsets are seconds east of UTC and leave the clock time as it is. -12600 is 3 hours 30
  // minutes west, written -03:30: the sign goes in front and hours and minutes come from the
  // absolute value, as rounding down would give -4 hours. Zero is written Z, not +00:00.
  const std::pair<long, const char*> cases[] = {
      {0, "2026-01-02T03:04:05Z"},
      {7200, "2026-01-02T03:04:05+02:00"},
      {-12600, "2026-01-02T03:04:05-03:30"},
      {19800, "2026-01-02T03:04:05+05:30"},
      {50400, "2026-01-02T03:04:05+14:00"},
      {-36000, "2026-01-02T03:04:05-10:00"},
  };
  for (const auto& [offset, want] : cases) EXPECT_EQ(FormatRfc3339(t, offset), want) << offset;
}

TEST(LocalTime, NowHasTheReportShape) {
  // The whole text has to match. Either ending is accepted because the offset depends on the time
  // zone of the machine running the test.
  EXPECT_TRUE(std::regex_match(
      NowRfc3339(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
}

}  // namespace
}  // namespace zelta::startup
