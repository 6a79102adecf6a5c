#include "main/portable/texts.h"

namespace zelta::startup {

std::string InstallFailedText(const std::string& error) {
  return std::string(kInstallFailedIntro) + "\n" + error;
}

std::string MissingRuntimeText() {
  std::string text;
  for (const char* paragraph : kMissingRuntimeParagraphs) {
    if (!text.empty()) text += "\n\n";
    text += paragraph;
  }
  return text;
}

std::string RuntimeDownloadLink(const std::string& linkHost) {
  return "https://" + linkHost + "/fwlink/p/?LinkId=2124703";
}

}  // namespace zelta::startup
