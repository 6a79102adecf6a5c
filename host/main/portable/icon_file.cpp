/*
 * Puts the icon into the base folder on the first start; the path comes back even when the write
 * failed, and the folder itself is not created here.
 */
#include "main/portable/icon_file.h"

#include <system_error>

#include "main/portable/file_io.h"

namespace zelta::startup {

std::filesystem::path WriteIcon(const std::filesystem::path& baseFolder, std::string_view icon) {
  const std::filesystem::path path = baseFolder / kIconFileName;
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) WriteWholeFile(path, icon);
  return path;
}

}  // namespace zelta::startup
