// The in-memory library loader against libraries this project did not build. Each file is read
// into memory first and mapped from there, never loaded from disk by the mapper.
//
//   map <list file>      maps every library named in the list (one path a line), prints
//                        "image: <path>" before and "mapped: <path> exports=<resolved>/<named>
//                        own-missing=<named exports of its own code that did not resolve>" or
//                        "refused: <path>: <reason>" after each, and "leak: <path>: ..." when the
//                        image's memory is still there after it was unmapped or refused
//   known <folder>       known-answer calls into shlwapi.dll, msvcrt.dll and bcrypt.dll of that
//                        folder, each compared with the same library loaded by the system, then
//                        unmapped and mapped again; "ok"/"FAIL" lines, status 1 on a failure
//   loader <dll> <data>  maps a WebView2Loader.dll and asks it for the runtime's version and for an
//                        environment; prints "version: <hresult>" and "environment: <hresult>"
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "view/loader/memory_module.h"
#include "view/win32/webview2.h"
#include "view/win32/wide.h"

namespace {

using Bytes = std::vector<unsigned char>;
using zelta::loader::MemoryModule;
using Module = std::unique_ptr<MemoryModule>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Private allocations of the process: allocation base -> bytes reserved or committed.
std::map<const void*, std::size_t> PrivateAllocations() {
  std::map<const void*, std::size_t> found;
  MEMORY_BASIC_INFORMATION info;
  for (auto* at = static_cast<unsigned char*>(nullptr);
       VirtualQuery(at, &info, sizeof info) == sizeof info; at += info.RegionSize) {
    if (info.State != MEM_FREE && info.Type == MEM_PRIVATE) found[info.AllocationBase] += info.RegionSize;
    if (at + info.RegionSize < at) break;
  }
  return found;
}

std::size_t PageRounded(std::size_t n) { return (n + 0xFFF) & ~std::size_t(0xFFF); }

// Allocations of exactly `size` bytes present now and not in `before`.
std::vector<const void*> NewAllocationsOfSize(const std::map<const void*, std::size_t>& before,
                                              std::size_t size) {
  std::vector<const void*> fresh;
  for (const auto& [base, bytes] : PrivateAllocations())
    if (bytes == size && !before.count(base)) fresh.push_back(base);
  return fresh;
}

std::size_t ImageSize(const Bytes& b) {
  if (b.size() < sizeof(IMAGE_DOS_HEADER)) return 0;
  const auto at = static_cast<std::size_t>(reinterpret_cast<const IMAGE_DOS_HEADER*>(b.data())->e_lfanew);
  if (at > b.size() || b.size() - at < sizeof(IMAGE_NT_HEADERS64)) return 0;
  return reinterpret_cast<const IMAGE_NT_HEADERS64*>(b.data() + at)->OptionalHeader.SizeOfImage;
}

// The image's named exports, read from the mapped image, each with whether it is forwarded
// to another library (its address then lies inside the export directory).
std::vector<std::pair<std::string, bool>> NamedExports(const MemoryModule& module) {
  const auto* base = module.base();
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::pair<std::string, bool>> named;
  if (!dir.VirtualAddress) return named;
  const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
  const auto* indexes = reinterpret_cast<const WORD*>(base + exp->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exp->AddressOfFunctions);
  for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
    const DWORD rva = functions[indexes[i]];
    named.emplace_back(reinterpret_cast<const char*>(base + names[i]),
                       rva >= dir.VirtualAddress && rva - dir.VirtualAddress < dir.Size);
  }
  return named;
}

// map: every library of the list, one after another in this process.
int MapAll(const char* listFile) {
  std::ifstream list(listFile);
  std::string path;
  while (std::getline(list, path)) {
    if (!path.empty() && path.back() == '\r') path.pop_back();
    if (path.empty()) continue;
    std::printf("image: %s\n", path.c_str());
    const Bytes image = ReadFile(path);
    const std::size_t size = PageRounded(ImageSize(image));
    const auto before = PrivateAllocations();
    auto [raw, failure] = MemoryModule::Load(image);
    Module module(raw);
    if (module) {
      // A forward may name a library or function that is not there; an export of the image's
      // own code always resolves.
      std::size_t resolved = 0, ownMissing = 0;
      const auto names = NamedExports(*module);
      for (const auto& [name, forwarded] : names) {
        const bool found = module->GetProc(name.c_str()) != nullptr;
        resolved += found;
        ownMissing += !found && !forwarded;
      }
      // The check below must see the image while it is mapped, or it could never see a leak.
      const bool seen = NewAllocationsOfSize(before, size).size() == 1;
      module.reset();
      std::printf("mapped: %s exports=%zu/%zu own-missing=%zu\n", path.c_str(), resolved, names.size(),
                  ownMissing);
      if (!seen) std::printf("leak: %s: the mapped image's memory was not found\n", path.c_str());
    } else {
      std::printf("refused: %s: %s\n", path.c_str(), failure.c_str());
    }
    if (size && !NewAllocationsOfSize(before, size).empty())
      std::printf("leak: %s: %zu bytes of the image are still allocated\n", path.c_str(), size);
  }
  std::printf("done\n");
  return 0;
}

int failures = 0;

void Report(bool ok, const std::string& name, const std::string& detail) {
  std::printf("%s %s: %s\n", ok ? "ok" : "FAIL", name.c_str(), detail.c_str());
  if (!ok) ++failures;
}

std::string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// An export's offset from its module's base, or -1 for a missing one.
long long Offset(const void* proc, const void* base) {
  return proc ? static_cast<const char*>(proc) - static_cast<const char*>(base) : -1;
}

using Check = std::function<void(const std::string& round, MemoryModule& mapped, HMODULE system)>;

// Maps the library twice (unmapping in between), running `check` on each mapping; the second
// round shows that an unmapped library maps and works again.
void TwoRounds(const std::string& folder, const char* name, const Check& check) {
  const Bytes image = ReadFile(folder + "\\" + name);
  HMODULE system = LoadLibraryA(name);
  Report(system != nullptr, std::string(name) + " loaded by the system", system ? "yes" : "no");
  if (!system) return;
  for (const char* round : {"first mapping", "second mapping"}) {
    const auto before = PrivateAllocations();
    auto [raw, failure] = MemoryModule::Load(image);
    Module mapped(raw);
    Report(mapped != nullptr, std::string(name) + " " + round, mapped ? Hex(mapped->base()) : failure);
    if (!mapped) return;
    Report(mapped->base() != reinterpret_cast<unsigned char*>(system), std::string(name) + " is a copy",
           "mapped apart from the system's");
    check(std::string(name) + " " + round + ": ", *mapped, system);
    mapped.reset();
    Report(NewAllocationsOfSize(before, PageRounded(ImageSize(image))).empty(),
           std::string(name) + " " + round + " unmapped", "its memory is released");
  }
}

// Named and ordinal exports sit at the same offsets as in the system's copy of the same file.
void SameOffsets(const std::string& tag, MemoryModule& mapped, HMODULE system, const char* byName,
                 WORD ordinal) {
  const long long mappedName = Offset(mapped.GetProc(byName), mapped.base());
  const long long systemName = Offset(reinterpret_cast<void*>(GetProcAddress(system, byName)), system);
  Report(mappedName > 0 && mappedName == systemName, tag + "named export " + byName,
         std::to_string(mappedName) + " vs " + std::to_string(systemName));
  const long long mappedOrdinal = Offset(mapped.GetProc(ordinal), mapped.base());
  const long long systemOrdinal = Offset(
      reinterpret_cast<void*>(GetProcAddress(system, MAKEINTRESOURCEA(ordinal))), system);
  Report(mappedOrdinal > 0 && mappedOrdinal == systemOrdinal,
         tag + "ordinal export #" + std::to_string(ordinal),
         std::to_string(mappedOrdinal) + " vs " + std::to_string(systemOrdinal));
}

template <class Fn>
Fn As(void* p) {
  return reinterpret_cast<Fn>(p);
}

void Shlwapi(const std::string& tag, MemoryModule& mapped, HMODULE system) {
  // SHAnsiToUnicode is exported by name and as ordinal 215.
  SameOffsets(tag, mapped, system, "SHAnsiToUnicode", 215);
  using AnsiToUnicode = int(WINAPI*)(LPCSTR, LPWSTR, int);
  wchar_t wide[16] = {};
  auto convert = As<AnsiToUnicode>(mapped.GetProc(WORD{215}));
  const int n = convert ? convert("zelta 1.2", wide, 16) : -1;
  Report(n == 10 && std::wstring(wide) == L"zelta 1.2", tag + "SHAnsiToUnicode by ordinal",
         std::to_string(n) + " " + zelta::win32::FromWide(wide));

  // PathFindExtensionA: the part of a path from its last dot, pointing into the text given.
  using FindExtension = LPSTR(WINAPI*)(LPCSTR);
  const char* sample = "C:\\shop.data\\backup 2024.json";
  auto mine = As<FindExtension>(mapped.GetProc("PathFindExtensionA"));
  auto theirs = As<FindExtension>(reinterpret_cast<void*>(GetProcAddress(system, "PathFindExtensionA")));
  const char* got = mine ? mine(sample) : nullptr;
  Report(got && theirs && got == theirs(sample) && std::strcmp(got, ".json") == 0,
         tag + "PathFindExtensionA", got ? got : "(null)");

  // Ordinal 459 is forwarded to kernel32's ExpandEnvironmentStringsA.
  void* forwarded = mapped.GetProc(WORD{459});
  void* direct = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "ExpandEnvironmentStringsA"));
  void* bySystem = reinterpret_cast<void*>(GetProcAddress(system, MAKEINTRESOURCEA(459)));
  Report(forwarded && forwarded == direct && forwarded == bySystem, tag + "forwarded export #459",
         Hex(forwarded) + " kernel32 " + Hex(direct) + " system " + Hex(bySystem));
  using Expand = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
  SetEnvironmentVariableA("ZELTA_SAMPLE", "C:\\shop");
  char expanded[64] = {};
  const DWORD len = forwarded ? As<Expand>(forwarded)("%ZELTA_SAMPLE%\\data", expanded, sizeof expanded) : 0;
  Report(std::strcmp(expanded, "C:\\shop\\data") == 0 && len == 13, tag + "call through the forward",
         expanded);
}

void Msvcrt(const std::string& tag, MemoryModule& mapped, HMODULE system) {
  SameOffsets(tag, mapped, system, "strtol", 1111);
  using Print = int(__cdecl*)(char*, const char*, ...);
  auto mine = As<Print>(mapped.GetProc("sprintf"));
  auto theirs = As<Print>(reinterpret_cast<void*>(GetProcAddress(system, "sprintf")));
  char a[64] = {}, b[64] = {};
  if (mine) mine(a, "%05d|%.3f|%-4s|%#x", 42, 2.0 / 3, "ab", 255);
  if (theirs) theirs(b, "%05d|%.3f|%-4s|%#x", 42, 2.0 / 3, "ab", 255);
  Report(std::strcmp(a, "00042|0.667|ab  |0xff") == 0 && std::strcmp(a, b) == 0, tag + "sprintf",
         std::string(a) + " vs " + b);

  // An exception thrown by the comparator crosses the mapped qsort's frames: unwinding them
  // needs the exception table registered for the mapped copy.
  using Sort = void(__cdecl*)(void*, size_t, size_t, int(__cdecl*)(const void*, const void*));
  auto sort = As<Sort>(mapped.GetProc("qsort"));
  int values[] = {5, 3, 9, 1, 7};
  std::string outcome = "no exception";
  try {
    if (sort)
      sort(values, 5, sizeof(int), [](const void* x, const void* y) -> int {
        if (*static_cast<const int*>(x) == 9 || *static_cast<const int*>(y) == 9)
          throw std::runtime_error("nine");
        return *static_cast<const int*>(x) - *static_cast<const int*>(y);
      });
  } catch (const std::runtime_error& e) {
    outcome = std::string("caught ") + e.what();
  }
  Report(outcome == "caught nine", tag + "exception through qsort", outcome);
  int sorted[] = {5, 3, 8, 1, 7};
  if (sort)
    sort(sorted, 5, sizeof(int), [](const void* x, const void* y) {
      return *static_cast<const int*>(x) - *static_cast<const int*>(y);
    });
  Report(sorted[0] == 1 && sorted[2] == 5 && sorted[4] == 8, tag + "qsort",
         std::to_string(sorted[0]) + " " + std::to_string(sorted[4]));
}

std::string Sha256Hex(void* open, void* hash, const char* text) {
  using Open = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
  using Hash = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, PUCHAR, ULONG, PUCHAR, ULONG);
  if (!open || !hash) return "no entry point";
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (As<Open>(open)(&alg, L"SHA256", nullptr, 0) != 0) return "no SHA256 provider";
  unsigned char digest[32];
  const NTSTATUS status = As<Hash>(hash)(alg, nullptr, 0, (PUCHAR)text, ULONG(std::strlen(text)), digest, 32);
  if (status != 0) return "BCryptHash failed";
  std::string hex;
  char two[3];
  for (unsigned char c : digest) std::snprintf(two, sizeof two, "%02x", c), hex += two;
  return hex;  // the provider is left open: BCryptCloseAlgorithmProvider is not under test
}

void Bcrypt(const std::string& tag, MemoryModule& mapped, HMODULE system) {
  SameOffsets(tag, mapped, system, "BCryptHash", 34);
  const std::string mine = Sha256Hex(mapped.GetProc("BCryptOpenAlgorithmProvider"), mapped.GetProc("BCryptHash"), "abc");
  const std::string theirs = Sha256Hex(reinterpret_cast<void*>(GetProcAddress(system, "BCryptOpenAlgorithmProvider")),
                                       reinterpret_cast<void*>(GetProcAddress(system, "BCryptHash")), "abc");
  Report(mine == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" && mine == theirs,
         tag + "SHA-256 of \"abc\"", mine + " vs " + theirs);
}

int Known(const std::string& folder) {
  TwoRounds(folder, "shlwapi.dll", Shlwapi);
  TwoRounds(folder, "msvcrt.dll", Msvcrt);
  TwoRounds(folder, "bcrypt.dll", Bcrypt);
  return failures ? 1 : 0;
}

// Records the environment-completed callback of the real loader (it may never come).
struct EnvironmentHandler : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment*) override {
    std::printf("completed: %08lx\n", static_cast<unsigned long>(result));
    return S_OK;
  }
};

int RealLoader(const char* path, const char* dataFolder) {
  const Bytes image = ReadFile(path);
  // Kept mapped until the process ends: the loader may still be working for the request.
  auto [module, failure] = MemoryModule::Load(image);
  if (!module) return std::printf("refused: %s\n", failure.c_str()), 1;
  std::printf("mapped: yes\n");
  auto version = reinterpret_cast<GetAvailableCoreWebView2BrowserVersionStringFn>(
      module->GetProc("GetAvailableCoreWebView2BrowserVersionString"));
  auto create = reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsFn>(
      module->GetProc("CreateCoreWebView2EnvironmentWithOptions"));
  if (!version || !create) return std::printf("entry points: missing\n"), 1;
  LPWSTR text = nullptr;
  std::printf("version: %08lx\n", static_cast<unsigned long>(version(nullptr, &text)));
  CoTaskMemFree(text);
  auto [folder, err] = zelta::win32::ToWide(dataFolder);
  static EnvironmentHandler handler;
  std::printf("environment: %08lx\n",
              static_cast<unsigned long>(create(nullptr, folder.c_str(), nullptr, &handler)));
  return 0;
}

// A crash in a mapped library's code ends the run with a line saying so, never a dialog.
LONG WINAPI Crashed(EXCEPTION_POINTERS* info) {
  std::printf("crashed: %08lx at %p\n", info->ExceptionRecord->ExceptionCode,
              info->ExceptionRecord->ExceptionAddress);
  std::fflush(stdout);
  ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(Crashed);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "map" && argc == 3) return MapAll(argv[2]);
  if (mode == "known" && argc == 3) return Known(argv[2]);
  if (mode == "loader" && argc == 4) return RealLoader(argv[2], argv[3]);
  std::printf("usage: map <list> | known <folder> | loader <dll> <data folder>\n");
  return 2;
}
