/*
 * Chooses the folder by computing on paths alone, without touching the disk; an empty path means
 * that folder is unknown.
 */
#include "main/portable/base_folder.h"

namespace zelta::startup {

std::filesystem::path BaseFolderFrom(const std::filesystem::path& localAppData,
                                     const std::filesystem::path& roamingAppData) {
  const std::filesystem::path& root = localAppData.empty() ? roamingAppData : localAppData;
  return root.empty() ? std::filesystem::path(kBaseFolderName) : root / kBaseFolderName;
}

}  // namespace zelta::startup
