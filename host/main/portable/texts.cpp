/*
 * Joins the fixed texts with the error details into the messages and technical lines of the
 * start-up code.
 */
#include "main/portable/texts.h"

namespace zelta::startup {

std::string InstallFailedText(const std::string& error) {
  return std::string(kInstallFailedIntro) + "\n" + error;
}

std::string MissingRuntimeText() {
  std::string text;
  for (const char* paragraph : kMissingRuntimeParagraphs) {
    // Put before each paragraph but the first, so the text does not end in blank lines.
    if (!text.empty()) text += "\n\n";
    text += paragraph;
  }
  return text;
}

std::string StartFailureText(StartFailure what, const std::string& technical) {
  struct Situation {
    const char* lead;
    const char* advice;  // null when the download question is the only remedy
  };
  // The rows must follow the order of StartFailure, whose value is the index: kRuntimeMissing is 1
  // and takes the second row. A new enumerator needs its own row, or the lookup runs past the end.
  static constexpr Situation kSituations[] = {
      {kLoaderMissingLead, kPlaceLoaderAdvice},  // kLoaderMissing
      {kRuntimeMissingLead, nullptr},            // kRuntimeMissing
  };
  const Situation& s = kSituations[static_cast<int>(what)];
  std::string text = std::string(s.lead) + "\n\n" + MissingRuntimeText();
  if (s.advice) text += std::string("\n\n") + s.advice;
  return text + "\n\n" + kTechnicalIntro + "\n" + technical;
}

std::string RuntimeNotInstalledLine() {
  return "GetAvailableCoreWebView2BrowserVersionString: no WebView2 runtime is installed";
}

std::string RuntimeQueryTimedOutLine(int seconds) {
  return "GetAvailableCoreWebView2BrowserVersionString gave no answer within " + std::to_string(seconds) + " s";
}

// Expects a bare host name, since the scheme and the path are added here.
std::string RuntimeDownloadLink(const std::string& linkHost) {
  return "https://" + linkHost + "/fwlink/p/?LinkId=2124703";
}

}  // namespace zelta::startup
