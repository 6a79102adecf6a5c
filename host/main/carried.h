// Files the executable carries as resources.
#pragma once

#include <string_view>

namespace zelta::startup {

// The application page, byte for byte as it was built.
std::string_view CarriedPage();

// The icon file, the same images as the executable's icon group.
std::string_view CarriedIconFile();

}  // namespace zelta::startup
