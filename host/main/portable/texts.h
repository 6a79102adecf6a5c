// The fixed texts the start-up code shows, as UTF-8.
#pragma once

#include <string>

namespace zelta::startup {

// Window title and the caption of every message box.
inline constexpr const char* kAppTitle = "زلتا - نظام الحسابات والمخازن";

inline constexpr const char* kInstallFailedIntro = "تعذر تجهيز ملفات البرنامج:";

inline constexpr const char* kMissingRuntimeParagraphs[] = {
    "زلتا يحتاج محرك Microsoft Edge WebView2 لتشغيل الشاشات.",
    "هذا المحرك موجود أصلاً في ويندوز 11 وفي معظم أجهزة ويندوز 10، ولا يحتاج أي إعداد منك.",
    "هل تريد فتح صفحة تنزيله من مايكروسوفت الآن؟ (التنزيل صغير والتثبيت دقيقة واحدة)",
};

// The message shown when the page cannot be installed: the intro, a line feed, the error.
std::string InstallFailedText(const std::string& error);

// The missing-runtime question: its three paragraphs separated by blank lines.
std::string MissingRuntimeText();

// Microsoft's permanent download link for the WebView2 runtime, on the forward-link host.
std::string RuntimeDownloadLink(const std::string& linkHost);

}  // namespace zelta::startup
