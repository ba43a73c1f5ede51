// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Allocations that fail where a test says: the nth allocation (and, if asked, every one
// after it) made by the threads of one name, counted from when the test armed it. The
// program's malloc, calloc, realloc and aligned allocations are interposed, so a C
// library's fail as the program's own do, as when memory runs out; or only operator
// new's, which no C library calls: the program's own and the toolkit's. Linked into a
// test program of a build without the sanitizers (they have an allocator of their own),
// or preloaded into the real program (alloc_faults_preload): see there.
#include <cstdint>

namespace allocFaults {

enum class Kind {
  any,  // every allocation
  cxx,  // operator new's only
};

// From now on, counts the allocations of Kind made by threads named thread (as
// pthread_setname_np or the kernel's comm has it, 15 bytes at most) and fails the nth
// (1 for the next), and with onward every one after it; nth 0 fails none. Replaces what
// was armed before.
void arm(const char* thread, uint64_t nth, bool onward = false, Kind kind = Kind::any);
void disarm();
// Since the last arm(): allocations counted, and failed.
uint64_t counted();
uint64_t failed();

}  // namespace allocFaults
