// The start-up code's message boxes.
#pragma once

#include <string>

namespace zelta::startup {

// "The program's files could not be prepared", with the error's text.
void ShowInstallFailed(const std::string& error);

// Explains that the WebView2 runtime is missing and, on Yes, opens Microsoft's download page.
void MissingRuntimeDialog();

}  // namespace zelta::startup
