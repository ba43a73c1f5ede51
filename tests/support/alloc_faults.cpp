// SPDX-License-Identifier: GPL-3.0-or-later
// The allocator of a test program, or of the real program with this preloaded: glibc's,
// behind a check that fails what a test armed (alloc_faults.h). Nothing here allocates.
//
// Preloaded (alloc_faults_preload, LD_PRELOAD), it is armed from the environment when
// the program starts:
//   TRAZAN_ALLOC_FAULT=THREAD:N[+][:cxx]  as arm(THREAD, N, "+", cxx)
//   TRAZAN_ALLOC_REPORT=FILE   a line "PID THREAD counted K failed F" as each thread so
//                              named ends, and at the program's end (when it runs its
//                              exit handlers) for those still running; K and F count
//                              from the start, over every thread of the name
//   TRAZAN_FAULT_FRAMES=FILE   on a fatal signal, where the program was: its program
//                              counter and return addresses ("pc 0x..."), then its
//                              mappings (/proc/self/maps), so that a script can tell whose
//                              code it was in
#include "tests/support/alloc_faults.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

using allocFaults::Kind;

constexpr std::size_t nameSize = 16;
char armedName[nameSize];
std::atomic<bool> armed{false};
std::atomic<uint64_t> nth{0};
std::atomic<bool> onward{false};
std::atomic<Kind> armedKind{Kind::any};
std::atomic<uint64_t> countedSoFar{0}, failedSoFar{0};

// Allocations made while this thread is inside this file (the report's own) are not
// counted: a thread's name is looked at through the kernel, which allocates nothing.
__attribute__((tls_model("initial-exec"))) thread_local bool inside = false;

bool namedAsArmed() {
  char name[nameSize] = {};
  if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return false;
  return strncmp(name, armedName, nameSize) == 0;
}

// A thread of the armed name is to report when it ends (preloaded only).
void countThread();

// Whether this allocation is to fail.
bool fails(Kind kind) {
  if (!armed.load(std::memory_order_acquire) || inside || armedKind.load(std::memory_order_relaxed) != kind)
    return false;
  if (!namedAsArmed()) return false;
  countThread();
  const uint64_t n = countedSoFar.fetch_add(1, std::memory_order_relaxed) + 1;
  const uint64_t at = nth.load(std::memory_order_relaxed);
  if (at == 0 || (n != at && !(onward.load(std::memory_order_relaxed) && n > at))) return false;
  failedSoFar.fetch_add(1, std::memory_order_relaxed);
  return true;
}

#ifndef TRAZAN_ALLOC_FAULTS_PRELOAD
void countThread() {}
#else
// --- Preloaded: the report and the fault's frames ---------------------------------------

int reportFd = -1, framesFd = -1;
pthread_key_t endKey;
bool endKeyMade = false;

void writeAll(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void writeNumber(int fd, uint64_t v, int base = 10) {
  char digits[24];
  int i = 0;
  do {
    const int d = static_cast<int>(v % static_cast<uint64_t>(base));
    digits[i++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= static_cast<uint64_t>(base);
  } while (v > 0);
  char out[24];
  for (int k = 0; k < i; ++k) out[k] = digits[i - 1 - k];
  writeAll(fd, out, static_cast<std::size_t>(i));
}

void report() {
  if (reportFd < 0) return;
  writeNumber(reportFd, static_cast<uint64_t>(getpid()));
  writeAll(reportFd, " ", 1);
  writeAll(reportFd, armedName, strnlen(armedName, nameSize));
  writeAll(reportFd, " counted ", 9);
  writeNumber(reportFd, countedSoFar.load());
  writeAll(reportFd, " failed ", 8);
  writeNumber(reportFd, failedSoFar.load());
  writeAll(reportFd, "\n", 1);
}

void threadEnded(void*) { report(); }

// A thread of the armed name reports when it ends.
void countThread() {
  if (!endKeyMade || pthread_getspecific(endKey) != nullptr) return;
  inside = true;
  pthread_setspecific(endKey, reinterpret_cast<void*>(1));
  inside = false;
}

void onFatal(int sig, siginfo_t*, void* context) {
  if (framesFd >= 0) {
    writeAll(framesFd, "signal ", 7);
    writeNumber(framesFd, static_cast<uint64_t>(sig));
    writeAll(framesFd, "\npc 0x", 6);
    writeNumber(framesFd, static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]), 16);
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 0; i < n; ++i) {
      writeAll(framesFd, "\nreturn 0x", 10);
      writeNumber(framesFd, reinterpret_cast<uintptr_t>(frames[i]), 16);
    }
    writeAll(framesFd, "\nmaps\n", 6);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    for (ssize_t r; maps >= 0 && (r = ::read(maps, chunk, sizeof chunk)) > 0;) writeAll(framesFd, chunk, static_cast<std::size_t>(r));
    if (maps >= 0) ::close(maps);
  }
  ::raise(sig);  // the default action, restored by SA_RESETHAND: the same end and status
}

void armFromEnvironment() {
  const char* plan = getenv("TRAZAN_ALLOC_FAULT");
  if (const char* path = getenv("TRAZAN_ALLOC_REPORT"))
    reportFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (const char* path = getenv("TRAZAN_FAULT_FRAMES")) {
    framesFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside a handler short of memory
    struct sigaction action {};
    action.sa_sigaction = &onFatal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
  }
  if (!plan) return;
  const char* colon = strchr(plan, ':');
  if (!colon || colon == plan) return;
  char name[nameSize] = {};
  memcpy(name, plan, static_cast<std::size_t>(colon - plan) < nameSize - 1 ? static_cast<std::size_t>(colon - plan) : nameSize - 1);
  char* end = nullptr;
  const uint64_t n = strtoull(colon + 1, &end, 10);
  const bool more = end && *end == '+';
  if (more) ++end;
  const Kind kind = end && strcmp(end, ":cxx") == 0 ? Kind::cxx : Kind::any;
  endKeyMade = pthread_key_create(&endKey, &threadEnded) == 0;
  allocFaults::arm(name, n, more, kind);
  atexit(report);
}
#endif

}  // namespace

namespace allocFaults {

void arm(const char* thread, uint64_t n, bool more, Kind kind) {
  armed.store(false, std::memory_order_release);
  strncpy(armedName, thread, nameSize - 1);
  armedName[nameSize - 1] = '\0';
  nth.store(n, std::memory_order_relaxed);
  onward.store(more, std::memory_order_relaxed);
  armedKind.store(kind, std::memory_order_relaxed);
  countedSoFar.store(0, std::memory_order_relaxed);
  failedSoFar.store(0, std::memory_order_relaxed);
  armed.store(true, std::memory_order_release);
}

void disarm() { armed.store(false, std::memory_order_release); }
uint64_t counted() { return countedSoFar.load(std::memory_order_relaxed); }
uint64_t failed() { return failedSoFar.load(std::memory_order_relaxed); }

}  // namespace allocFaults

#ifdef TRAZAN_ALLOC_FAULTS_PRELOAD
__attribute__((constructor)) static void startArmed() { armFromEnvironment(); }
#endif

extern "C" {

void* malloc(size_t n) {
  if (fails(Kind::any)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(n);
}

void* calloc(size_t count, size_t size) {
  if (fails(Kind::any)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t n) {
  if ((p == nullptr || n > 0) && fails(Kind::any)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, n);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t n) {
  if (fails(Kind::any)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

namespace {
void* newed(std::size_t n) {
  if (fails(Kind::cxx)) throw std::bad_alloc();
  if (void* p = malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return newed(n); }
void* operator new[](std::size_t n) { return newed(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return newed(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
