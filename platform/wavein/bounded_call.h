// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device calls that can wait on another process (a sound server that stopped answering)
// run on a thread of their own, so the GUI thread waits for them only so long.
#include <chrono>
#include <functional>

// noMemory: the call, or what runs it, ran out of memory (std::bad_alloc), which never
// leaves the call's thread.
enum class Bounded { done, timedOut, noThread, noMemory };

// Runs call on a thread named name (15 bytes at most: what a thread listing shows of a
// call that hangs) and waits for it at most `wait`. A call still running then is left to
// finish alone, so it must own (by value or shared pointer) everything it touches.
Bounded runBounded(const char* name, std::chrono::milliseconds wait, std::function<void()> call);
