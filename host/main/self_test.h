// The "--selftest" and "--probe" runs, which write base folder\selftest.txt and end.
#pragma once

#include <filesystem>

namespace zelta::startup {

struct Installation {
  std::filesystem::path baseFolder;
  std::filesystem::path appFolder;  // served under the virtual host name
  std::filesystem::path page;       // the installed page
};

// Recreates the report with the seven lines about the installed page.
void RunSelfTest(const Installation& at);

// The self-test, then the runtime's version, whether an engine window can be started and
// whether the engine accepts the virtual host mapping; each step appends its own line.
void RunProbe(const Installation& at);

}  // namespace zelta::startup
