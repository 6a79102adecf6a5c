/*
 * Keeps the installed page equal to the carried one, judged by digest. A matching file ends the
 * work early; otherwise the page is written beside the target, moved into place and hashed again.
 */
#include "main/portable/page_install.h"

#include <system_error>

#include "main/portable/file_io.h"
#include "main/portable/sha256.h"

namespace zelta::startup {
namespace fs = std::filesystem;

HashResult HashOfFile(const fs::path& path) {
  std::string bytes;
  if (std::string err = ReadWholeFile(path, bytes); !err.empty()) return {{}, std::move(err)};
  return {Sha256Hex(bytes), {}};
}

InstallResult EnsureHTML(const fs::path& folder, std::string_view page,
                         std::string_view expectedDigest) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    // The folder check can fail without an error code, so one is supplied for the message.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return {{}, "mkdir " + PathText(folder) + ": " + ec.message()};
  }

  const fs::path target = folder / kPageFileName;
  // A missing or unreadable page is no failure here; it only leads to a new write.
  if (HashResult installed = HashOfFile(target);
      installed.error.empty() && installed.digest == expectedDigest) {
    return {target, {}};
  }

  fs::path temp = target;
  temp += ".tmp";
  // The old page is still in place if this write fails, because its removal comes later.
  if (std::string err = WriteWholeFile(temp, page); !err.empty()) return {{}, std::move(err)};
  fs::remove(target, ec);  // may well not exist
  // This overwrites the error code left by the removal, so the rename alone decides.
  fs::rename(temp, target, ec);
  if (ec) return {{}, "rename " + PathText(temp) + " " + PathText(target) + ": " + ec.message()};

  HashResult written = HashOfFile(target);
  if (!written.error.empty()) return {{}, std::move(written.error)};
  if (written.digest != expectedDigest) {
    return {{}, "html hash " + written.digest + " != " + std::string(expectedDigest)};
  }
  return {target, {}};
}

}  // namespace zelta::startup
