// The start-up code's message boxes.
#pragma once

#include <string>

#include "main/portable/texts.h"

namespace zelta::startup {

// "The program's files could not be prepared", with the error's text.
void ShowInstallFailed(const std::string& error);

// Says why the window cannot open and what to do, with the technical line below; on Yes,
// opens Microsoft's download page for the runtime.
void StartFailureDialog(StartFailure what, const std::string& technical);

}  // namespace zelta::startup
