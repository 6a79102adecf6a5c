#pragma once
// Calls a mapped image's entry point or TLS callback with an exception handler around it, as
// the system's loader does: an exception the image's code raises and does not handle itself
// is caught, the image's frames are unwound, and the caller hears of it instead of the
// process ending.
#include <windows.h>

namespace zelta::loader {

struct GuardedAnswer {
  BOOL value;          // what the function returned (FALSE when it raised)
  DWORD exception;     // the code of the exception it raised, 0 when none
};

// Calls fn(instance, reason, nullptr): a DllMain or a PIMAGE_TLS_CALLBACK.
GuardedAnswer CallGuarded(const void* fn, void* instance, DWORD reason);

}  // namespace zelta::loader
