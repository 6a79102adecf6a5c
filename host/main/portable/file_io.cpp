/*
 * Reads and writes whole files through C stdio, returning the failure as text and empty text on
 * success. The owning File closes the handle on early returns, and Failure words the error from
 * errno.
 */
#include "main/portable/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace zelta::startup {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  // Binary mode keeps line feeds untranslated, so the bytes on disk are exactly those given.
  return File(_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
  return File(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

std::string Failure(std::string_view op, const std::filesystem::path& path, int err) {
  std::string text(op);
  text += ' ';
  text += PathText(path);
  text += ": ";
  text += std::generic_category().message(err);
  return text;
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  // Cleared so that an older error is not reported; a call that fails without setting errno gets
  // the fallback code.
  errno = 0;
  File f = Open(path, false);
  if (!f) return Failure("open", path, errno ? errno : ENOENT);
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.append(chunk, n);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  if (std::ferror(f.get())) return Failure("read", path, errno ? errno : EIO);
  return {};
}

std::string WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  File f = Open(path, true);
  if (!f) return Failure("open", path, errno ? errno : EACCES);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
      std::fflush(f.get()) != 0) {
    return Failure("write", path, errno ? errno : EIO);
  }
  // Released first, so that the deleter does not close the file again and the result of fclose can
  // be checked.
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) return Failure("close", path, errno ? errno : EIO);
  return {};
}

}  // namespace zelta::startup
