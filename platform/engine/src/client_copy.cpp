// Client memory read and written the way a kernel's copy from user space
// does it: the access is simply made, and a fault on a bad client address
// ends the copy with a refusal instead of killing the process. The common
// path makes no system call.
//
// The accesses are three tiny routines in assembly (a byte move, a read of
// one byte, an atomic `lock or $0` of one byte), so no sanitizer instruments
// or intercepts them and a fault always lands on one of their instructions.
// Before each one the calling thread sets a recovery point; the engine's
// SIGSEGV/SIGBUS handler jumps back to it only when the fault was raised by
// the hardware on a guarded instruction of this thread touching the client
// range. Every other fault goes to the handler that was there before (a
// sanitizer's, or the default action), so a real crash still crashes with
// its usual report.
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine_internal.h"

#if !defined(__x86_64__) || !defined(__linux__)
#error "the guarded client copies are written for x86-64 Linux"
#endif

// rdi = destination, rsi = source, rdx = byte count. `rep movsb` is the
// fastest block move on current x86 processors for all but tiny blocks.
// The two touches read one byte, or or zero into one byte atomically: the
// latter needs write permission but changes no byte and cannot lose another
// thread's store to the same byte.
asm(R"(
  .text
  .p2align 4
  .globl eng_guardedMove
  .hidden eng_guardedMove
  .type eng_guardedMove, @function
eng_guardedMove:
  .cfi_startproc
  movq %rdx, %rcx
  rep movsb
  ret
  .cfi_endproc
  .size eng_guardedMove, .-eng_guardedMove
  .globl eng_guardedTouchRead
  .hidden eng_guardedTouchRead
  .type eng_guardedTouchRead, @function
eng_guardedTouchRead:
  .cfi_startproc
  movzbl (%rdi), %eax
  ret
  .cfi_endproc
  .size eng_guardedTouchRead, .-eng_guardedTouchRead
  .globl eng_guardedTouchWrite
  .hidden eng_guardedTouchWrite
  .type eng_guardedTouchWrite, @function
eng_guardedTouchWrite:
  .cfi_startproc
  lock orb $0, (%rdi)
  ret
  .cfi_endproc
  .size eng_guardedTouchWrite, .-eng_guardedTouchWrite
  .globl eng_guardedCodeEnd
  .hidden eng_guardedCodeEnd
eng_guardedCodeEnd:
)");

extern "C" {
void eng_guardedMove(void *destination, const void *source, size_t size);
unsigned eng_guardedTouchRead(const void *address);
void eng_guardedTouchWrite(void *address);
// The guarded instructions lie from the move to this label.
extern const char eng_guardedCodeEnd[];
}

namespace {

// The calling thread's recovery point. Initial-exec and constant-initialised
// so the signal handler reaches it at a fixed offset from the thread pointer
// (no lazy allocation inside the handler); the engine is linked by every
// program that uses it, so its thread block is in the static area.
struct Recovery {
  sigjmp_buf jump;
  uintptr_t begin; // the client bytes the guarded access may touch
  uintptr_t end;
  sigset_t mask; // the thread's signal mask when it faulted
  volatile sig_atomic_t armed;
};
thread_local constinit Recovery recovery __attribute__((tls_model("initial-exec"))) = {};

struct sigaction previousSegv, previousBus;

// What would have happened without the engine's handler.
void passOn(int sig, siginfo_t *info, void *context) {
  const struct sigaction &before = sig == SIGBUS ? previousBus : previousSegv;
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(sig, info, context);
    return;
  }
  if (before.sa_handler == SIG_IGN && info->si_code <= 0)
    return; // sent, not raised by a fault: ignored as before
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
    return;
  }
  // The default action: a fault re-raises itself when the instruction runs
  // again; a sent signal is sent again.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  if (info->si_code <= 0)
    raise(sig);
}

void onFault(int sig, siginfo_t *info, void *context) {
  Recovery &r = recovery;
  if (r.armed && info->si_code > 0) {
    auto *uc = static_cast<ucontext_t *>(context);
    const uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    const bool guardedCode = pc >= reinterpret_cast<uintptr_t>(&eng_guardedMove) &&
                             pc < reinterpret_cast<uintptr_t>(eng_guardedCodeEnd);
    // A non-canonical address raises a general-protection fault, reported
    // without an address.
    const bool clientByte = (at >= r.begin && at < r.end) || info->si_code == SI_KERNEL;
    if (guardedCode && clientByte) {
      r.mask = uc->uc_sigmask;
      r.armed = 0;
      siglongjmp(r.jump, 1);
    }
  }
  passOn(sig, info, context);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    // No deferral: the handler leaves by a jump that keeps the signal mask
    // as it is, so the fault signal must never be blocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
  });
}

size_t pageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The range as addresses; false for an empty or wrapping one, and for one
// in the sanitizer's shadow.
bool span(const void *address, size_t size, uintptr_t &begin, uintptr_t &end) {
  begin = reinterpret_cast<uintptr_t>(address);
  end = begin + size;
  return size != 0 && end > begin && !eng::inSanitizerMemory(begin, end);
}

// Runs access over the client range [begin, end) under a recovery point;
// false when it faulted there.
template <class Access> bool guarded(uintptr_t begin, uintptr_t end, Access access) {
  installHandler();
  Recovery &r = recovery;
  r.begin = begin;
  r.end = end;
  // sigsetjmp without the signal mask: saving it would be a system call.
  // After a fault the mask from before the signal is put back, since a
  // handler in front of ours (the thread sanitizer's) may have blocked every
  // signal while it ran, and the jump leaves that in place.
  if (sigsetjmp(r.jump, 0) != 0) {
    pthread_sigmask(SIG_SETMASK, &r.mask, nullptr);
    return false;
  }
  r.armed = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  access();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 0;
  return true;
}

// Touches one byte in every page of [begin, end), in order, up to the first
// page that faults; where it stopped: end, or the start of that page (begin
// when it is the first).
template <class Touch> uintptr_t touchPagesUpTo(uintptr_t begin, uintptr_t end, Touch touch) {
  // Volatile: read after a jump out of the walk.
  volatile uintptr_t reached = begin;
  guarded(begin, end, [&] {
    const uintptr_t page = pageSize();
    for (uintptr_t at = begin;;) {
      touch(at);
      const uintptr_t next = (at & ~(page - 1)) + page;
      if (next >= end || next < at) {
        reached = end;
        break;
      }
      reached = at = next;
    }
  });
  return reached;
}

void touchForRead(uintptr_t at) { eng_guardedTouchRead(reinterpret_cast<const void *>(at)); }
void touchForWrite(uintptr_t at) { eng_guardedTouchWrite(reinterpret_cast<void *>(at)); }

} // namespace

namespace eng {

bool copyFromClient(void *kernel, const void *client, size_t size) {
  uintptr_t begin, end;
  if (size == 0)
    return true;
  if (!kernel || !span(client, size, begin, end))
    return false;
  eng::checkClientAccess(begin, size, false);
  return guarded(begin, end, [=] { eng_guardedMove(kernel, client, size); });
}

bool copyToClient(void *client, const void *kernel, size_t size) {
  uintptr_t begin, end;
  if (size == 0)
    return true;
  if (!kernel || !span(client, size, begin, end))
    return false;
  eng::checkClientAccess(begin, size, true);
  return guarded(begin, end, [=] { eng_guardedMove(client, kernel, size); });
}

bool probeClient(const void *client, size_t size, ULONG access) {
  uintptr_t begin, end;
  if (!span(client, size, begin, end) || !(access & (ENG_SECURE_READ | ENG_SECURE_WRITE)))
    return false;
  // A page that takes a store is readable too on this processor.
  return touchPagesUpTo(begin, end, access & ENG_SECURE_WRITE ? touchForWrite : touchForRead) == end;
}

size_t clientBytesReached(uintptr_t begin, size_t size, bool write) {
  return size == 0 ? 0 : touchPagesUpTo(begin, begin + size, write ? touchForWrite : touchForRead) - begin;
}

} // namespace eng

ENG_API BOOL eng_copyFromClient(void *kernel, const void *client, SIZE_T size) {
  return eng::copyFromClient(kernel, client, size);
}

ENG_API BOOL eng_copyToClient(void *client, const void *kernel, SIZE_T size) {
  return eng::copyToClient(client, kernel, size);
}

ENG_API BOOL eng_probeClient(const void *client, SIZE_T size, ULONG access) {
  return eng::probeClient(client, size, access);
}
