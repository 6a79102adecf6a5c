#include "view/loader/loader.h"

#include <mutex>

#include "portable/error_texts.h"
#include "view/loader/loader_image.h"
#include "view/loader/memory_module.h"
#include "view/win32/wide.h"

namespace zelta::loader {

namespace {

// The two entry points the host uses, by index.
enum Entry { kVersionEntry, kEnvironmentEntry };
constexpr const char* kEntryNames[] = {"GetAvailableCoreWebView2BrowserVersionString",
                                       "CreateCoreWebView2EnvironmentWithOptions"};

// The library found by the system's search. A successful load and each successful lookup are
// kept; failures are tried again on the next call.
class DiskLibrary {
 public:
  std::pair<void*, std::string> Get(Entry entry) {
    std::lock_guard lock(m_);
    if (!module_) {
      module_ = LoadLibraryW(L"WebView2Loader");
      if (!module_) return {nullptr, win32::SystemErrorText(GetLastError())};
    }
    void*& slot = entries_[entry];
    if (!slot) {
      slot = reinterpret_cast<void*>(GetProcAddress(module_, kEntryNames[entry]));
      if (!slot)
        return {nullptr, std::string("no entry point ") + kEntryNames[entry] + ": " +
                             win32::SystemErrorText(GetLastError())};
    }
    return {slot, {}};
  }

 private:
  std::mutex m_;
  HMODULE module_ = nullptr;
  void* entries_[2] = {nullptr, nullptr};
};

// The carried image, mapped at most once per process; its outcome never changes afterwards.
class InMemoryLibrary {
 public:
  // Maps the image on first use (a second caller waits for the first) and returns the entry
  // point, or null and the mapping failure.
  std::pair<void*, const std::string*> Get(Entry entry) {
    std::call_once(once_, [this] { Map(); });
    if (!module_) return {nullptr, &error_};
    return {entries_[entry], nullptr};
  }

 private:
  void Map() {
    auto [module, failure] = MemoryModule::Load(CarriedLoaderImage());
    if (!module) {
      error_ = failure;
      return;
    }
    for (int e : {kEnvironmentEntry, kVersionEntry}) {
      entries_[e] = module->GetProc(kEntryNames[e]);
      if (!entries_[e]) {
        error_ = std::string("the mapped image does not export ") + kEntryNames[e];
        return;
      }
    }
    module_ = module;
  }

  std::once_flag once_;
  MemoryModule* module_ = nullptr;
  void* entries_[2] = {nullptr, nullptr};
  std::string error_;
};

DiskLibrary& Disk() {
  static DiskLibrary disk;
  return disk;
}

InMemoryLibrary& InMemory() {
  static InMemoryLibrary memory;
  return memory;
}

// Disk library first, then the carried image.
template <class Fn>
std::pair<Fn, Error> Reach(Entry entry) {
  auto [disk, diskFailure] = Disk().Get(entry);
  if (disk) return {reinterpret_cast<Fn>(disk), std::nullopt};
  auto [mem, memFailure] = InMemory().Get(entry);
  if (mem) return {reinterpret_cast<Fn>(mem), std::nullopt};
  return {nullptr, MakeError(texts::LoaderUnreachable(diskFailure, *memFailure), *memFailure)};
}

}  // namespace

Error ReachLibrary() { return Reach<void*>(kVersionEntry).second; }

std::pair<std::string, Error> GetInstalledVersion() {
  auto [fn, err] = Reach<GetAvailableCoreWebView2BrowserVersionStringFn>(kVersionEntry);
  if (err) return {{}, err};
  LPWSTR version = nullptr;
  const HRESULT hr = fn(nullptr, &version);
  std::pair<std::string, Error> result;
  if (hr == S_OK) {
    result.first = win32::FromWide(version);
  } else if ((static_cast<DWORD>(hr) & 0xFFFF) != ERROR_FILE_NOT_FOUND) {
    result.second = MakeError(texts::VersionQueryFailed(static_cast<std::uint32_t>(hr)));
  }
  CoTaskMemFree(version);
  return result;
}

std::pair<HRESULT, Error> CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  auto [fn, err] = Reach<CreateCoreWebView2EnvironmentWithOptionsFn>(kEnvironmentEntry);
  if (err) return {S_OK, err};
  return {fn(browserExecutableFolder, userDataFolder, environmentOptions, environmentCreatedHandler),
          std::nullopt};
}

}  // namespace zelta::loader
