#pragma once
// The loader library image carried inside the executable (see cmake/carry-image.cmake).
#include <span>

namespace zelta::loader {
// The carried image's bytes; empty when the executable was built without one.
std::span<const unsigned char> CarriedLoaderImage();
}  // namespace zelta::loader
