#include "view/loader/guarded_call.h"

// zelta_loader_call_guarded(fn, instance, reason, exception*): calls fn(instance, reason, 0).
// Its scope table hands an exception raised inside the call to zelta_loader_guard_filter
// (through the system's __C_specific_handler), which stores the exception's code through the
// pointer kept in the frame at [rsp+32] and asks for the handler; the frames above are then
// unwound and the call returns FALSE from .Lguard_caught.
asm(R"(
    .text
    .p2align 4
    .globl zelta_loader_call_guarded
    .def zelta_loader_call_guarded; .scl 2; .type 32; .endef
    .seh_proc zelta_loader_call_guarded
zelta_loader_call_guarded:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movl $0, (%r9)
    movq %r9, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    movl %r8d, %edx
    xorl %r8d, %r8d
.Lguard_begin:
    callq *%rax
    nop
.Lguard_end:
    jmp .Lguard_done
.Lguard_caught:
    xorl %eax, %eax
.Lguard_done:
    addq $40, %rsp
    ret
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lguard_begin, .Lguard_end, zelta_loader_guard_filter, .Lguard_caught
    .text
    .seh_endproc
)");

extern "C" {

BOOL zelta_loader_call_guarded(const void* fn, void* instance, DWORD reason, DWORD* exception);

// The scope's filter: `frame` is the guarded call's stack pointer after its prologue.
LONG zelta_loader_guard_filter(EXCEPTION_POINTERS* exception, void* frame) {
  **reinterpret_cast<DWORD**>(static_cast<char*>(frame) + 32) = exception->ExceptionRecord->ExceptionCode;
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // extern "C"

namespace zelta::loader {

GuardedAnswer CallGuarded(const void* fn, void* instance, DWORD reason) {
  DWORD exception = 0;
  const BOOL value = zelta_loader_call_guarded(fn, instance, reason, &exception);
  return {value, exception};
}

}  // namespace zelta::loader
