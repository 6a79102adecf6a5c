// The in-memory library loader against the engine double's image (path in argv[1]): the intact
// image maps and works even when it has to be moved from its preferred base, and damaged
// copies fail with a reason instead of crashing. Prints one line per case; exit status 0 when
// every case behaved.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "view/loader/memory_module.h"
#include "view/win32/webview2.h"
#include "view/win32/wide.h"

namespace {

using Bytes = std::vector<unsigned char>;
using zelta::loader::MemoryModule;

// Raised only by Report, and turned into the exit status at the end of main, so one failed case
// does not stop the later ones.
int failures = 0;

void Report(bool ok, const std::string& name, const std::string& detail) {
  std::printf("%s %s: %s\n", ok ? "ok" : "FAIL", name.c_str(), detail.c_str());
  if (!ok) ++failures;
}

// The offset is not checked: the caller must leave room for a whole T inside b. The reference
// points into the vector's storage, so a resize that reallocates would leave it dangling.
template <class T>
T& At(Bytes& b, size_t offset) {
  return *reinterpret_cast<T*>(b.data() + offset);
}

// Reads e_lfanew from the bytes as they are now, so a damage step has to use this, Nt or Sections
// before it spoils the headers they go through.
size_t NtOffset(Bytes& b) { return static_cast<size_t>(At<IMAGE_DOS_HEADER>(b, 0).e_lfanew); }
IMAGE_NT_HEADERS64& Nt(Bytes& b) { return At<IMAGE_NT_HEADERS64>(b, NtOffset(b)); }
// The section table follows the optional header, whose length comes from the file header rather
// than from sizeof. With the usual 240 bytes the table starts 24 + 240 = 264 bytes after NtOffset.
IMAGE_SECTION_HEADER* Sections(Bytes& b) {
  return reinterpret_cast<IMAGE_SECTION_HEADER*>(b.data() + NtOffset(b) +
                                                 offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                                 Nt(b).FileHeader.SizeOfOptionalHeader);
}

// File offset of the entry point's first instruction.
size_t EntryOffset(Bytes& b) {
  // The entry point is an address relative to the mapped image, while the bytes here have the
  // file's layout, so it is translated through the section that holds it. An entry of 0x1234 in a
  // section at 0x1000 with raw data at 0x400 gives 0x400 + 0x234 = 0x634. The result is 0 if no
  // section's raw data covers it.
  const DWORD entry = Nt(b).OptionalHeader.AddressOfEntryPoint;
  const IMAGE_SECTION_HEADER* s = Sections(b);
  for (int i = 0; i < Nt(b).FileHeader.NumberOfSections; ++i, ++s)
    if (entry >= s->VirtualAddress && entry - s->VirtualAddress < s->SizeOfRawData)
      return s->PointerToRawData + (entry - s->VirtualAddress);
  return 0;
}

// mov rax, [0]: an access violation.
constexpr unsigned char kReadAddressZero[8] = {0x48, 0x8B, 0x04, 0x25, 0, 0, 0, 0};

// Overwrites every match in place with n bytes of `to`, which must therefore be at least as long
// as `from`. Keeping the length leaves all file offsets in the image valid.
void ReplaceText(Bytes& b, const char* from, const char* to) {
  const size_t n = std::strlen(from);
  for (size_t i = 0; i + n <= b.size(); ++i)
    if (std::memcmp(b.data() + i, from, n) == 0) std::memcpy(b.data() + i, to, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields an empty vector and ends here with 2, apart from the 1
  // that failed cases give.
  if (image.size() < 4096) return std::printf("cannot read %s\n", argv[1]), 2;

  {
    // Occupy the preferred base so that the image must be relocated.
    Bytes copy = image;
    void* preferred = reinterpret_cast<void*>(Nt(copy).OptionalHeader.ImageBase);
    // Reserving is enough to keep the address range occupied. The call returns null if the range
    // cannot be had, for example because something already lies there.
    void* blocker = VirtualAlloc(preferred, Nt(copy).OptionalHeader.SizeOfImage, MEM_RESERVE, PAGE_NOACCESS);
    auto [module, failure] = MemoryModule::Load(image);
    const bool moved = module && module->base() != preferred;
    // Without the blocker nothing forced a move, so a mapping at either place passes.
    Report(module && (moved || !blocker), "intact image, preferred base taken",
           module ? (moved ? "mapped elsewhere" : "mapped at its base") : failure);
    if (module) {
      auto version = reinterpret_cast<GetAvailableCoreWebView2BrowserVersionStringFn>(
          module->GetProc("GetAvailableCoreWebView2BrowserVersionString"));
      LPWSTR text = nullptr;
      // A missing export becomes E_FAIL, which the next check reports instead of calling through
      // null.
      const HRESULT hr = version ? version(nullptr, &text) : E_FAIL;
      const std::string got = zelta::win32::FromWide(text);
      Report(hr == S_OK && got == "120.0.2210.91", "relocated code runs", got);
      CoTaskMemFree(text);
      Report(module->GetProc("NoSuchExport") == nullptr, "unknown export", "null");
    }
  }

  // Each damage function edits one copy of the intact image, and most change a single field so
  // that one particular check must refuse it. The cut to 40 bytes is shorter than the 64-byte DOS
  // header; the cut at NtOffset + 64 keeps the signature but not the full NT headers. 0x7FFFFFF0
  // is still positive as a signed 32-bit value, so it tests the upper bound and not a negative
  // offset.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;  // part of the expected failure text
  } kCases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "carries no loader image"},
      {"cut to 40 bytes", [](Bytes& b) { b.resize(40); }, "MZ"},
      {"cut inside the headers", [](Bytes& b) { b.resize(NtOffset(b) + 64); }, "PE signature"},
      {"cut inside the sections", [](Bytes& b) { b.resize(Sections(b)[1].PointerToRawData + 10); },
       "truncated image"},
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }, "MZ"},
      {"header offset past the end", [](Bytes& b) { At<IMAGE_DOS_HEADER>(b, 0).e_lfanew = 0x7FFFFFF0; },
       "PE signature"},
      {"no PE signature", [](Bytes& b) { Nt(b).Signature = 0; }, "PE signature"},
      {"32-bit machine", [](Bytes& b) { Nt(b).FileHeader.Machine = IMAGE_FILE_MACHINE_I386; }, "x64"},
      {"not a library", [](Bytes& b) { Nt(b).FileHeader.Characteristics &= ~IMAGE_FILE_DLL; }, "not a library"},
      {"huge section count", [](Bytes& b) { Nt(b).FileHeader.NumberOfSections = 0xFFFF; }, "section table"},
      {"section outside the image", [](Bytes& b) { Sections(b)[0].VirtualAddress = 0x7FFFFFF0; },
       "outside the image"},
      {"section data outside the file", [](Bytes& b) { Sections(b)[0].PointerToRawData = 0x7FFFFFF0; },
       "beyond the end"},
      {"missing imported library", [](Bytes& b) { ReplaceText(b, "USER32.dll", "USERXX.dll"); },
       "USERXX.dll not found"},
      {"import table outside the image",
       [](Bytes& b) { Nt(b).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = 0x7FFFFFF0; },
       "import table"},
      {"driver of the native subsystem", [](Bytes& b) { Nt(b).OptionalHeader.Subsystem = IMAGE_SUBSYSTEM_NATIVE; },
       "driver"},
      {"entry point that faults", [](Bytes& b) { std::memcpy(b.data() + EntryOffset(b), kReadAddressZero, 8); },
       "raised exception 0xc0000005 while attaching"},
  };
  for (const auto& c : kCases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    Bytes damaged = image;
    c.damage(damaged);
    auto [module, failure] = MemoryModule::Load(damaged);
    // Being refused is not enough: the text must contain the expected reason, so an image turned
    // down by a different check counts as a failure.
    Report(!module && failure.find(c.reason) != std::string::npos, c.name, module ? "mapped" : failure);
  }
  return failures ? 1 : 0;
}
