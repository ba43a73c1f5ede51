// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs every pending window event, timer tick and posted event, then returns.
void doEvents();

// Runs pending events like doEvents(); when there are none, the thread sleeps until the
// next event, timer tick or wakeEventPump(). Loops that wait for a condition that only
// an event or a device can change call this instead of spinning on doEvents().
void waitEvents();

// Thread-safe: makes the waitEvents() in progress, or else the next one, return.
void wakeEventPump();
