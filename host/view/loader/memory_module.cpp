/*
 * Maps a 64-bit Windows library from a byte buffer into the process and starts it, doing by hand
 * what the system's loader does for a file on disk. Load checks the file, copies it, relocates it,
 * binds its imports, checks its TLS callbacks, protects its pages and registers its unwind data,
 * all before the image's own code runs. A step answers with an empty text or the reason it failed,
 * and the first failure skips the rest. The MemoryModule object owns the mapping, and its
 * destructor undoes the steps. Lookups read the export tables from the mapped image.
 */
#include "view/loader/memory_module.h"

#include <windows.h>
#include <winnt.h>

#include <cstring>
#include <string_view>

#include "portable/error_texts.h"
#include "view/loader/guarded_call.h"
#include "view/win32/wide.h"

namespace zelta::loader {

namespace {

using Fail = std::string;

// Bounds-checked view of the file image.
struct FileView {
  std::span<const unsigned char> bytes;

  bool Has(std::size_t offset, std::size_t size) const {
    // Subtracting avoids the overflow that offset + size could have. With 1000 bytes, offset 996
    // and size 8, the test is 8 <= 4 and fails.
    return offset <= bytes.size() && size <= bytes.size() - offset;
  }
  template <class T>
  const T* At(std::size_t offset) const {
    return Has(offset, sizeof(T)) ? reinterpret_cast<const T*>(bytes.data() + offset) : nullptr;
  }
};

// Bounds-checked view of the mapped image (relative virtual addresses).
struct Mapped {
  unsigned char* base;
  std::size_t size;

  bool Has(std::size_t rva, std::size_t len) const { return rva <= size && len <= size - rva; }
  template <class T>
  T* At(std::size_t rva) const {
    return Has(rva, sizeof(T)) ? reinterpret_cast<T*>(base + rva) : nullptr;
  }
  // A NUL-terminated name inside the image, or null.
  const char* Name(std::size_t rva) const {
    if (rva >= size) return nullptr;
    // The search for the NUL stops at the end of the image, so a caller may treat a non-null
    // result as an ordinary C string.
    const void* end = std::memchr(base + rva, 0, size - rva);
    return end ? reinterpret_cast<const char*>(base + rva) : nullptr;
  }
};

// Reads the mapped copy of the headers, so it may be used only after CopySections has put them
// there.
const IMAGE_NT_HEADERS64* Headers(const Mapped& m) {
  auto* dos = m.At<IMAGE_DOS_HEADER>(0);
  return m.At<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
}

// An index beyond the image's own count, a zero address and a zero size all give null, so callers
// treat an absent and an empty directory alike.
const IMAGE_DATA_DIRECTORY* Directory(const IMAGE_NT_HEADERS64* nt, int index) {
  if (static_cast<DWORD>(index) >= nt->OptionalHeader.NumberOfRvaAndSizes) return nullptr;
  const auto* d = &nt->OptionalHeader.DataDirectory[index];
  return d->VirtualAddress && d->Size ? d : nullptr;
}

// Judges the file bytes before memory is allocated. On success nt points into the caller's buffer,
// and CopySections relies on the ranges proved here.
Fail CheckHeaders(const FileView& file, const IMAGE_NT_HEADERS64*& nt) {
  const auto* dos = file.At<IMAGE_DOS_HEADER>(0);
  if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return "not a PE image (no MZ header)";
  // The offset is signed, so a negative value is turned away before the cast to an unsigned size.
  if (dos->e_lfanew < 0) return "not a PE image (bad header offset)";
  nt = file.At<IMAGE_NT_HEADERS64>(static_cast<std::size_t>(dos->e_lfanew));
  if (!nt || nt->Signature != IMAGE_NT_SIGNATURE) return "not a PE image (no PE signature)";
  if (nt->FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64) return "image is not an x64 library";
  if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return "image has no PE32+ header";
  if (!(nt->FileHeader.Characteristics & IMAGE_FILE_DLL)) return "image is not a library";
  // A driver's entry point is DriverEntry, which must never be called as DllMain.
  if (nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_NATIVE)
    return "image is a driver of the native subsystem, not a library for programs";
  const auto& opt = nt->OptionalHeader;
  // SizeOfHeaders must fit both the file and the image, because CopySections copies that many
  // bytes from one to the other.
  if (opt.SizeOfImage == 0 || opt.SizeOfHeaders == 0 || opt.SizeOfHeaders > opt.SizeOfImage ||
      !file.Has(0, opt.SizeOfHeaders))
    return "image headers are truncated";
  // The section table follows the optional header, whose length the file states itself. With
  // e_lfanew 128 and an optional header of 240 bytes it starts at 128 + 24 + 240 = 392.
  const std::size_t sectionsAt = static_cast<std::size_t>(dos->e_lfanew) +
                                 offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                 nt->FileHeader.SizeOfOptionalHeader;
  const std::size_t sectionsSize =
      std::size_t(nt->FileHeader.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER);
  // The table must also end within SizeOfHeaders, since later steps walk it in the mapped copy,
  // which receives only that many header bytes.
  if (!file.Has(sectionsAt, sectionsSize) || sectionsAt + sectionsSize > opt.SizeOfHeaders)
    return "section table is truncated";
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(file.bytes.data() + sectionsAt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    const auto& s = sections[i];
    // A zero VirtualSize means that the raw size counts as the size in memory; Protect uses the
    // same rule.
    const std::size_t mappedSize = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
    if (s.VirtualAddress > opt.SizeOfImage || mappedSize > opt.SizeOfImage - s.VirtualAddress)
      return "a section lies outside the image";
    // A section without raw data, such as zero-initialised data, takes nothing from the file, so
    // its file pointer is not checked.
    if (s.SizeOfRawData && !file.Has(s.PointerToRawData, s.SizeOfRawData))
      return "section data lies beyond the end of the file (truncated image)";
  }
  return {};
}

Fail CopySections(const FileView& file, const IMAGE_NT_HEADERS64* fileNt, const Mapped& m) {
  std::memcpy(m.base, file.bytes.data(), fileNt->OptionalHeader.SizeOfHeaders);
  const auto* nt = Headers(m);
  const auto* s = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
    // Copies the smaller of the raw and the virtual size. Raw 0x400 with virtual 0x320 copies
    // 0x320 bytes; raw 0x200 with virtual 0x1000 copies 0x200, and the rest stays zero as
    // VirtualAlloc delivered it.
    std::size_t n = s->SizeOfRawData;
    if (s->Misc.VirtualSize && s->Misc.VirtualSize < n) n = s->Misc.VirtualSize;
    if (n) std::memcpy(m.base + s->VirtualAddress, file.bytes.data() + s->PointerToRawData, n);
  }
  return {};
}

Fail Relocate(const Mapped& m, ULONGLONG preferredBase) {
  auto* nt = Headers(m);
  // Unsigned arithmetic makes this work for a lower base too, because the wrapped difference wraps
  // back when added. Preferred 0x180000000 and actual 0x190000000 give 0x10000000, so a stored
  // 0x180001000 becomes 0x190001000.
  const auto delta = reinterpret_cast<ULONGLONG>(m.base) - preferredBase;
  if (delta == 0) return {};
  const auto* dir = Directory(nt, IMAGE_DIRECTORY_ENTRY_BASERELOC);
  if (!dir) return "image has no base relocations and cannot be moved";
  if (!m.Has(dir->VirtualAddress, dir->Size)) return "relocation table lies outside the image";
  std::size_t at = dir->VirtualAddress;
  const std::size_t end = std::size_t(dir->VirtualAddress) + dir->Size;
  while (at + sizeof(IMAGE_BASE_RELOCATION) <= end) {
    const auto* block = m.At<IMAGE_BASE_RELOCATION>(at);
    // A block smaller than its header could stop the loop from advancing (size 0), and one larger
    // than the remainder would be read past the table's end.
    if (block->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION) || block->SizeOfBlock > end - at)
      return "relocation block is malformed";
    // The entries are 16-bit words after the 8-byte block header: a block of 12 bytes holds (12 -
    // 8) / 2 = 2 of them.
    const std::size_t count = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(WORD);
    const auto* entries = reinterpret_cast<const WORD*>(block + 1);
    for (std::size_t k = 0; k < count; ++k) {
      // The top four bits are the type and the low twelve the offset in the block's page: 0xA008
      // is type 10 (DIR64) at offset 8.
      const int type = entries[k] >> 12;
      const std::size_t rva = std::size_t(block->VirtualAddress) + (entries[k] & 0xFFF);
      switch (type) {
        // This type is padding that aligns the block; nothing is patched.
        case IMAGE_REL_BASED_ABSOLUTE: break;
        case IMAGE_REL_BASED_DIR64: {
          auto* p = m.At<ULONGLONG>(rva);
          if (!p) return "relocation target lies outside the image";
          *p += delta;
          break;
        }
        case IMAGE_REL_BASED_HIGHLOW: {
          auto* p = m.At<DWORD>(rva);
          if (!p) return "relocation target lies outside the image";
          *p += static_cast<DWORD>(delta);
          break;
        }
        default: return "unsupported relocation type " + std::to_string(type);
      }
    }
    at += block->SizeOfBlock;
  }
  return {};
}

// Loads the libraries the image imports and writes the functions' addresses into its import slots.
// It needs writable pages, so it runs before Protect.
Fail BindImports(const Mapped& m, std::vector<HMODULE>& loaded) {
  const auto* nt = Headers(m);
  const auto* dir = Directory(nt, IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (!dir) return {};
  for (std::size_t at = dir->VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* desc = m.At<IMAGE_IMPORT_DESCRIPTOR>(at);
    if (!desc) return "import table lies outside the image";
    // The table ends at a descriptor without a name; the directory's size is not used.
    if (desc->Name == 0) break;
    const char* dll = m.Name(desc->Name);
    if (!dll) return "import table names a library outside the image";
    HMODULE lib = LoadLibraryA(dll);
    if (!lib) return std::string("imported library ") + dll + " not found: " +
                     win32::SystemErrorText(GetLastError());
    // Recorded at once, so that the destructor frees the library even when a later import fails.
    loaded.push_back(lib);
    // Without a separate lookup table, the slots themselves hold the names until they are bound.
    // That works because entry k is read before slot k is overwritten.
    const std::size_t lookup = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
    for (std::size_t k = 0;; ++k) {
      const auto* thunk = m.At<ULONGLONG>(lookup + k * sizeof(ULONGLONG));
      auto* slot = m.At<ULONGLONG>(desc->FirstThunk + k * sizeof(ULONGLONG));
      if (!thunk || !slot) return std::string("import thunks of ") + dll + " lie outside the image";
      if (*thunk == 0) break;
      FARPROC proc;
      std::string what;
      // The top bit marks an import by number: 0x8000000000000010 asks for #16, and GetProcAddress
      // takes the number in place of the name pointer.
      if (IMAGE_SNAP_BY_ORDINAL64(*thunk)) {
        const auto ordinal = IMAGE_ORDINAL64(*thunk);
        proc = GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
        what = std::string("#").append(std::to_string(ordinal));
      } else {
        // Otherwise the value is the address of a hint and name record; the name starts after the
        // two-byte hint.
        const std::size_t byName = static_cast<std::size_t>(*thunk & 0x7FFFFFFF);
        const char* name = m.Name(byName + offsetof(IMAGE_IMPORT_BY_NAME, Name));
        if (!name) return std::string("import name of ") + dll + " lies outside the image";
        proc = GetProcAddress(lib, name);
        what = name;
      }
      // One missing function ends the load; otherwise its slot would still hold table data that
      // the image's code would call as an address.
      if (!proc) return std::string("imported function ") + dll + "!" + what + " not found";
      *slot = reinterpret_cast<ULONGLONG>(proc);
    }
  }
  return {};
}

DWORD Protection(DWORD characteristics) {
  const bool x = characteristics & IMAGE_SCN_MEM_EXECUTE;
  const bool r = characteristics & IMAGE_SCN_MEM_READ;
  const bool w = characteristics & IMAGE_SCN_MEM_WRITE;
  // Indexed by [execute][read][write].
  static constexpr DWORD kTable[2][2][2] = {
      {{PAGE_NOACCESS, PAGE_WRITECOPY}, {PAGE_READONLY, PAGE_READWRITE}},
      {{PAGE_EXECUTE, PAGE_EXECUTE_WRITECOPY}, {PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE}}};
  // A section that is readable and executable but not writable picks [1][1][0], PAGE_EXECUTE_READ.
  DWORD p = kTable[x][r][w];
  // The copy-on-write values are for mapped file views. This memory is private and comes from
  // VirtualAlloc, so the plain writable values replace them.
  if (p == PAGE_WRITECOPY) p = PAGE_READWRITE;
  if (p == PAGE_EXECUTE_WRITECOPY) p = PAGE_EXECUTE_READWRITE;
  if (characteristics & IMAGE_SCN_MEM_NOT_CACHED) p |= PAGE_NOCACHE;
  return p;
}

// Gives the pages their final access rights. It must follow the writes to the image, because
// header and code pages usually stop being writable here.
Fail Protect(const Mapped& m) {
  const auto* nt = Headers(m);
  DWORD old;
  VirtualProtect(m.base, nt->OptionalHeader.SizeOfHeaders, PAGE_READONLY, &old);
  const DWORD headerSize = nt->OptionalHeader.SizeOfHeaders;
  const auto* s = IMAGE_FIRST_SECTION(nt);
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
    const std::size_t size = s->Misc.VirtualSize ? s->Misc.VirtualSize : s->SizeOfRawData;
    // Skips empty sections, and those starting within the header range, which was made read-only
    // above.
    if (!size || s->VirtualAddress < headerSize) continue;
    if (!VirtualProtect(m.base + s->VirtualAddress, size, Protection(s->Characteristics), &old))
      return "cannot set section protection: " + win32::SystemErrorText(GetLastError());
  }
  // The code was written as ordinary data, so the processor must not run stale instructions from
  // its cache.
  FlushInstructionCache(GetCurrentProcess(), m.base, m.size);
  return {};
}

// The exception directory, when the image has one inside its bounds.
PRUNTIME_FUNCTION UnwindTable(const Mapped& m, DWORD& count) {
  // The count is set only when a table is returned, so callers start it at zero.
  const auto* dir = Directory(Headers(m), IMAGE_DIRECTORY_ENTRY_EXCEPTION);
  if (!dir || !m.Has(dir->VirtualAddress, dir->Size)) return nullptr;
  count = dir->Size / sizeof(RUNTIME_FUNCTION);
  return reinterpret_cast<PRUNTIME_FUNCTION>(m.base + dir->VirtualAddress);
}

// The image's TLS callbacks, in order; checked before any of them runs.
Fail TlsCallbacks(const Mapped& m, std::vector<PIMAGE_TLS_CALLBACK>& callbacks) {
  // The directory holds absolute addresses, not offsets from the base, so this works only after
  // Relocate has adjusted them.
  const auto* dir = Directory(Headers(m), IMAGE_DIRECTORY_ENTRY_TLS);
  if (!dir) return {};
  const auto* tls = m.At<IMAGE_TLS_DIRECTORY64>(dir->VirtualAddress);
  if (!tls) return "TLS directory lies outside the image";
  const auto base = reinterpret_cast<ULONGLONG>(m.base);
  if (!tls->AddressOfCallBacks) return {};
  for (std::size_t k = 0;; ++k) {
    const ULONGLONG at = tls->AddressOfCallBacks + k * sizeof(ULONGLONG);
    // The comparison comes first because at - base would wrap around for an address below the
    // image.
    auto* slot = at >= base ? m.At<ULONGLONG>(at - base) : nullptr;
    if (!slot) return "TLS callback list lies outside the image";
    if (*slot == 0) return {};
    // Checked here because Notify later calls these addresses directly.
    if (*slot < base || *slot - base >= m.size) return "a TLS callback lies outside the image";
    callbacks.push_back(reinterpret_cast<PIMAGE_TLS_CALLBACK>(*slot));
  }
}

// What the image's code answered when told that it is attached or detached.
struct Answer {
  bool refused = false;  // DllMain returned FALSE
  DWORD exception = 0;   // the code of an exception the image raised and did not handle
};

// Tells the image's code that it is attached or detached: the TLS callbacks first, then
// DllMain, as the system's loader does for both. An exception stops the sequence.
Answer Notify(const Mapped& m, DWORD reason) {
  std::vector<PIMAGE_TLS_CALLBACK> callbacks;
  TlsCallbacks(m, callbacks);  // checked before the first attach
  for (auto callback : callbacks)
    if (const GuardedAnswer a = CallGuarded(reinterpret_cast<const void*>(callback), m.base, reason);
        a.exception)
      return {.exception = a.exception};
  // An image without an entry point has no DllMain to ask and counts as having accepted.
  const DWORD entry = Headers(m)->OptionalHeader.AddressOfEntryPoint;
  if (!entry) return {};
  const GuardedAnswer a = CallGuarded(m.base + entry, m.base, reason);
  // A guarded call that raised also yields FALSE, so a refusal is reported only when there was no
  // exception.
  return {.refused = !a.exception && !a.value, .exception = a.exception};
}

}  // namespace

std::pair<MemoryModule*, std::string> MemoryModule::Load(std::span<const unsigned char> image) {
  if (image.empty()) return {nullptr, "this executable carries no loader image"};
  const FileView file{image};
  const IMAGE_NT_HEADERS64* fileNt = nullptr;
  if (Fail f = CheckHeaders(file, fileNt); !f.empty()) return {nullptr, f};

  const auto& opt = fileNt->OptionalHeader;
  if (opt.AddressOfEntryPoint >= opt.SizeOfImage) return {nullptr, "entry point lies outside the image"};
  // The preferred address is tried first, as the image then needs no relocation; if it is taken,
  // the system chooses another.
  auto* base = static_cast<unsigned char*>(VirtualAlloc(reinterpret_cast<void*>(opt.ImageBase),
                                                        opt.SizeOfImage, MEM_RESERVE | MEM_COMMIT,
                                                        PAGE_READWRITE));
  if (!base)
    base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, opt.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!base) return {nullptr, "cannot reserve memory for the image: " +
                                  win32::SystemErrorText(GetLastError())};
  // From here the module owns the memory: deleting it undoes whatever was done.
  auto* module = new MemoryModule(base, opt.SizeOfImage);
  const Mapped m{base, opt.SizeOfImage};
  const ULONGLONG preferredBase = opt.ImageBase;

  // Load collects the callbacks only to check them; Notify reads the list again for itself.
  std::vector<PIMAGE_TLS_CALLBACK> callbacks;
  // The order matters: the TLS addresses are right only after relocation, and the header change
  // must come before Protect makes the headers read-only.
  Fail f = CopySections(file, fileNt, m);
  if (f.empty()) f = Relocate(m, preferredBase);
  if (f.empty()) f = BindImports(m, module->imports_);
  if (f.empty()) f = TlsCallbacks(m, callbacks);
  if (f.empty()) {
    // The loaded image's header records where it actually lives.
    auto* nt = const_cast<IMAGE_NT_HEADERS64*>(Headers(m));
    nt->OptionalHeader.ImageBase = reinterpret_cast<ULONGLONG>(base);
    f = Protect(m);
  }
  if (f.empty()) {
    DWORD count = 0;
    if (PRUNTIME_FUNCTION table = UnwindTable(m, count)) {
      // Registered before the image's code first runs, since the system needs this table to unwind
      // the image's frames when an exception passes through them.
      if (!RtlAddFunctionTable(table, count, reinterpret_cast<DWORD64>(base)))
        f = "cannot register the image's exception table";
      else
        module->unwindRegistered_ = true;
    }
  }
  if (!f.empty()) {
    delete module;
    return {nullptr, f};
  }
  // A library that refuses to attach is detached at once; one whose code raised an exception
  // is only unmapped. The system's loader does both alike.
  const Answer attach = Notify(m, DLL_PROCESS_ATTACH);
  // After a refusal this is true, so the delete below sends the detach notice; after an exception
  // it is false and no notice is sent.
  module->attached_ = !attach.exception;
  if (attach.exception || attach.refused) {
    delete module;
    return {nullptr, attach.exception
                         ? "the library raised exception 0x" + texts::Hex8(attach.exception) + " while attaching"
                         : "the library's DllMain refused to attach"};
  }
  // The caller now holds the module; pointers obtained from it are valid only until it is deleted.
  return {module, {}};
}

// Undoes the load in reverse. The detach code runs while imports and unwind data are still in
// place, and the memory goes last because the steps before it read the image.
MemoryModule::~MemoryModule() {
  const Mapped m{base_, size_};
  if (attached_) Notify(m, DLL_PROCESS_DETACH);  // an exception while detaching changes nothing
  if (unwindRegistered_) {
    DWORD count = 0;
    // The system identifies the table by its address, so the same pointer that was registered is
    // worked out again from the headers.
    RtlDeleteFunctionTable(UnwindTable(m, count));
  }
  for (auto it = forwards_.rbegin(); it != forwards_.rend(); ++it) FreeLibrary(*it);
  for (auto it = imports_.rbegin(); it != imports_.rend(); ++it) FreeLibrary(*it);
  VirtualFree(base_, 0, MEM_RELEASE);
}

namespace {

// The export directory and its three tables, when they lie inside the image.
struct Exports {
  const IMAGE_DATA_DIRECTORY* dir = nullptr;
  const IMAGE_EXPORT_DIRECTORY* exp = nullptr;
  const DWORD* names = nullptr;
  const WORD* ordinals = nullptr;
  const DWORD* functions = nullptr;
};

// Returns an empty record when the directory is missing or a table leaves the image; callers test
// exp before using the tables.
Exports ExportTables(const Mapped& m) {
  Exports e;
  e.dir = Directory(Headers(m), IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!e.dir) return {};
  const auto* exp = m.At<IMAGE_EXPORT_DIRECTORY>(e.dir->VirtualAddress);
  if (!exp || !m.Has(exp->AddressOfNames, std::size_t(exp->NumberOfNames) * 4) ||
      !m.Has(exp->AddressOfNameOrdinals, std::size_t(exp->NumberOfNames) * 2) ||
      !m.Has(exp->AddressOfFunctions, std::size_t(exp->NumberOfFunctions) * 4))
    return {};
  e.exp = exp;
  e.names = reinterpret_cast<const DWORD*>(m.base + exp->AddressOfNames);
  e.ordinals = reinterpret_cast<const WORD*>(m.base + exp->AddressOfNameOrdinals);
  e.functions = reinterpret_cast<const DWORD*>(m.base + exp->AddressOfFunctions);
  return e;
}

}  // namespace

// Takes a zero-based index into the function table, not an ordinal. Both GetProc overloads end
// here.
void* MemoryModule::Export(DWORD index) const {
  const Mapped m{base_, size_};
  const Exports e = ExportTables(m);
  if (!e.exp || index >= e.exp->NumberOfFunctions) return nullptr;
  const DWORD rva = e.functions[index];
  // A zero entry is a gap in the numbering, with no function behind it.
  if (rva == 0 || rva >= size_) return nullptr;
  // An address within the export directory points to forwarding text, not code. With a directory
  // at 0x3000 of size 0x200, 0x3150 is a forward and 0x1000 is a function.
  if (rva < e.dir->VirtualAddress || rva - e.dir->VirtualAddress >= e.dir->Size) return base_ + rva;
  // Forwarded export: "LIBRARY.Function". The system's loader follows the rest of a chain.
  const char* forward = m.Name(rva);
  if (!forward) return nullptr;
  const std::string_view text(forward);
  // Splits at the last dot, since a library name may contain dots itself: "a.b.Func" gives "a.b"
  // and "Func".
  const auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string lib(text.substr(0, dot)), func(text.substr(dot + 1));
  HMODULE target = LoadLibraryA(lib.c_str());
  if (!target) return nullptr;
  {
    std::lock_guard lock(forwardsLock_);
    // Keeps the target loaded until the destructor frees it, so the returned address stays valid.
    // The lock covers lookups from several threads, which all append to this list.
    forwards_.push_back(target);
  }
  return reinterpret_cast<void*>(GetProcAddress(target, func.c_str()));
}

// Compares names one by one, respecting case. Name i belongs to ordinals[i], which already is an
// index into the function table, so Base is not subtracted.
void* MemoryModule::GetProc(const char* name) const {
  const Exports e = ExportTables({base_, size_});
  if (!e.exp) return nullptr;
  const Mapped m{base_, size_};
  for (DWORD i = 0; i < e.exp->NumberOfNames; ++i) {
    const char* candidate = m.Name(e.names[i]);
    if (candidate && std::strcmp(candidate, name) == 0) return Export(e.ordinals[i]);
  }
  return nullptr;
}

void* MemoryModule::GetProc(WORD ordinal) const {
  const Exports e = ExportTables({base_, size_});
  // An ordinal below Base would wrap in the subtraction, so it is refused. With Base 1, ordinal 3
  // becomes index 2.
  if (!e.exp || ordinal < e.exp->Base) return nullptr;
  return Export(ordinal - e.exp->Base);
}

}  // namespace zelta::loader
