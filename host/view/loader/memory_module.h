#pragma once
// A loader of x64 library images held in memory: maps the sections, applies base relocations,
// binds imports, registers the unwind table, runs TLS callbacks and DllMain, and resolves
// exports by name. Mapped modules are never unloaded.
#include <span>
#include <string>
#include <utility>

namespace zelta::loader {

class MemoryModule {
 public:
  // The mapped module, or null and the reason it could not be mapped.
  static std::pair<MemoryModule*, std::string> Load(std::span<const unsigned char> image);

  // Address of the export named name, or null.
  void* GetProc(const char* name) const;

  unsigned char* base() const { return base_; }

 private:
  explicit MemoryModule(unsigned char* base, std::size_t size) : base_(base), size_(size) {}
  unsigned char* base_;
  std::size_t size_;
};

}  // namespace zelta::loader
