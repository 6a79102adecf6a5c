/*
 * Pins the exact wording of the start-up message boxes and the download link, so that a changed
 * character, blank line or order of the parts fails a test.
 */
#include "main/portable/texts.h"

#include <gtest/gtest.h>

namespace zelta::startup {
namespace {

TEST(Texts, MessageBoxBodies) {
  EXPECT_EQ(InstallFailedText("mkdir X: File exists"),
            "تعذر تجهيز ملفات البرنامج:\nmkdir X: File exists");
  EXPECT_EQ(MissingRuntimeText(),
            "زلتا يحتاج محرك Microsoft Edge WebView2 لتشغيل الشاشات.\n\n"
            "هذا المحرك موجود أصلاً في ويندوز 11 وفي معظم أجهزة ويندوز 10، ولا يحتاج أي إعداد منك."
            "\n\n"
            "هل تريد فتح صفحة تنزيله من مايكروسوفت الآن؟ (التنزيل صغير والتثبيت دقيقة واحدة)");
}

// Each box: what happened first, the download question, the other remedy when there is one,
// and the technical line last, on its own line below its intro.
TEST(Texts, StartFailureBoxes) {
  const struct {
    StartFailure what;
    std::string lead;
    std::string advice;
  } kCases[] = {
      {StartFailure::kLoaderMissing, kLoaderMissingLead, kPlaceLoaderAdvice},
      {StartFailure::kRuntimeMissing, kRuntimeMissingLead, ""},
  };
  const std::string technical = "Unable to load WebView2Loader.dll from disk: a -- or from memory: b";
  for (const auto& c : kCases) {
    // The separator belongs to the advice: with an empty advice the download question is followed
    // directly by the support line, without an extra blank line.
    const std::string advice = c.advice.empty() ? "" : c.advice + "\n\n";
    EXPECT_EQ(StartFailureText(c.what, technical),
              c.lead + "\n\n" + MissingRuntimeText() + "\n\n" + advice + "للدعم الفني:\n" + technical);
  }
  // The loop builds its expected text from these same constants and would pass whatever they say,
  // so the file names in them are checked here on their own.
  EXPECT_NE(std::string(kLoaderMissingLead).find("WebView2Loader.dll"), std::string::npos);
  EXPECT_NE(std::string(kPlaceLoaderAdvice).find("zelta.exe"), std::string::npos);
}

TEST(Texts, DownloadLinkOnTheConfiguredHost) {
  EXPECT_EQ(RuntimeDownloadLink("fwd.example"), "https://fwd.example/fwlink/p/?LinkId=2124703");
}

}  // namespace
}  // namespace zelta::startup
