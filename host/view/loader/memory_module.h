#pragma once
// A loader of x64 library images held in memory: maps the sections, applies base relocations,
// binds imports, registers the unwind table, runs TLS callbacks and DllMain, and resolves
// exports by name and by ordinal, following forwarded ones. Deleting a module detaches and
// unmaps it; the engine loader keeps its module for the life of the process.
#include <windows.h>

#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zelta::loader {

class MemoryModule {
 public:
  // The mapped module, or null and the reason it could not be mapped. A refused image leaves
  // nothing behind: its memory and the libraries it imported are released.
  static std::pair<MemoryModule*, std::string> Load(std::span<const unsigned char> image);

  MemoryModule(const MemoryModule&) = delete;
  MemoryModule& operator=(const MemoryModule&) = delete;
  // Runs the TLS callbacks and DllMain with DLL_PROCESS_DETACH, withdraws the unwind table,
  // releases the imported libraries and the image's memory.
  ~MemoryModule();

  // Address of the export named name, or null.
  void* GetProc(const char* name) const;
  // Address of the export with that ordinal (the number the export table's base counts from),
  // or null.
  void* GetProc(WORD ordinal) const;

  unsigned char* base() const { return base_; }
  std::size_t size() const { return size_; }

 private:
  MemoryModule(unsigned char* base, std::size_t size) : base_(base), size_(size) {}
  void* Export(DWORD index) const;

  unsigned char* base_;
  std::size_t size_;
  bool unwindRegistered_ = false;
  bool attached_ = false;
  std::vector<HMODULE> imports_;           // loaded for the import table
  mutable std::mutex forwardsLock_;
  mutable std::vector<HMODULE> forwards_;  // loaded to follow forwarded exports
};

}  // namespace zelta::loader
