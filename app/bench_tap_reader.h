// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Benchmark builds only (TRAZAN_PASS_COUNTER): with TRAZAN_BENCH_TAP set, a reader of
// the whole stream, as a recorder would be, so that its cost can be measured.

// Opens the reader on tap (none when null), on a thread of its own that
// takes what came every tenth of a second.
class StreamTap;
void startBenchTapReader(StreamTap* tap);
// "trazan: tap frames N, overrun N, gaps N" on stderr, when the reader runs.
void reportBenchTapReader();
