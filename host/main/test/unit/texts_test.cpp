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

TEST(Texts, DownloadLinkOnTheConfiguredHost) {
  EXPECT_EQ(RuntimeDownloadLink("fwd.example"), "https://fwd.example/fwlink/p/?LinkId=2124703");
}

}  // namespace
}  // namespace zelta::startup
