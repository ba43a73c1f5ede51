// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>

// Runs every pending window event, timer tick and posted event, then returns.
void doEvents();

// Runs pending events like doEvents(); when there are none, the thread sleeps until the
// next event, timer tick or wakeEventPump(). Loops that wait for a condition that only
// an event or a device can change call this instead of spinning on doEvents().
void waitEvents();

// Thread-safe: makes the waitEvents() in progress, or else the next one, return.
void wakeEventPump();

// Thread-safe: as wakeEventPump(), but only once the pumping thread has asked for it with
// wantWake(), once for each time it asked, and not before the time it gave; a wake
// nobody wants costs no system call. The wave-input layer's wake in the program.
void wakeWhenWanted();
// The pumping thread, before it checks what it waits for: the next wakeWhenWanted()
// wakes it, at notBefore at the earliest (the thread sleeps on until then).
void wantWake(std::chrono::steady_clock::time_point notBefore = {});
// The pumping thread, done waiting: wakes after this are not wanted.
void unwantWake();
