/*
 * Shows start-up failures in message boxes that block until answered. The texts are composed as
 * UTF-8 and widened just before the call, and a Yes in the start failure box opens the download
 * link.
 */
#include "main/dialogs.h"

#include <windows.h>

#include "build_settings.h"
#include "main/portable/texts.h"
#include "view/bridge.h"

namespace zelta::startup {
namespace {

// Lenient: a malformed sequence in an error text shows as a replacement character.
std::wstring Wide(const std::string& text) {
  // This call only measures. With an explicit length the count has no terminating NUL, and empty
  // text gives 0.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  return wide;
}

int Ask(const std::string& text, UINT flags) {
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(kAppTitle).c_str(), flags);
}

}  // namespace

void ShowInstallFailed(const std::string& error) {
  Ask(InstallFailedText(error), MB_ICONERROR | MB_SETFOREGROUND);
}

void StartFailureDialog(StartFailure what, const std::string& technical) {
  if (Ask(StartFailureText(what, technical), MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES) {
    view::OpenWithShell(RuntimeDownloadLink(kDownloadLinkHost));
  }
}

}  // namespace zelta::startup
