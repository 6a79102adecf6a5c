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

// Why the start-up cannot open the window.
enum class StartFailure {
  kLoaderMissing,   // no WebView2Loader.dll on disk, and the carried one is missing or unusable
  kRuntimeMissing,  // the runtime is not installed, did not answer in time, or did not start
};

// What the start-up failure box says first: what happened.
inline constexpr const char* kLoaderMissingLead =
    "لم يجد زلتا مكتبة المحرك WebView2Loader.dll، لا بجانب البرنامج ولا في داخله، فلا يستطيع فتح الشاشات.";
inline constexpr const char* kRuntimeMissingLead =
    "لم يستطع زلتا تشغيل محرك Microsoft Edge WebView2 على هذا الجهاز، فلا يستطيع فتح الشاشات.";
// The other remedy when the loader library is missing, after the download question.
inline constexpr const char* kPlaceLoaderAdvice =
    "أو ضع ملف WebView2Loader.dll (نسخة x64) في مجلد البرنامج بجانب zelta.exe، ثم افتح زلتا من جديد.";
// Introduces the technical line, kept in English for support.
inline constexpr const char* kTechnicalIntro = "للدعم الفني:";

// The message shown when the page cannot be installed: the intro, a line feed, the error.
std::string InstallFailedText(const std::string& error);

// The missing-runtime question: its three paragraphs separated by blank lines.
std::string MissingRuntimeText();

// The start-up failure box: what happened, the missing-runtime question (and, for a missing
// loader library, the other remedy), then the technical line below the intro for support;
// paragraphs separated by blank lines.
std::string StartFailureText(StartFailure what, const std::string& technical);

// Technical lines of a missing runtime.
std::string RuntimeNotInstalledLine();
std::string RuntimeQueryTimedOutLine(int seconds);

// Microsoft's permanent download link for the WebView2 runtime, on the forward-link host.
std::string RuntimeDownloadLink(const std::string& linkHost);

}  // namespace zelta::startup
