// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl+R: the input recorded to WAV files while the window says so in its title.
#include <memory>
#include <string>
#include <vector>

#include "platform/wavein/tap_recorder.h"

class Timer;
struct Trazan;

struct Recording {
  std::unique_ptr<TapRecorder> recorder;
  // Ended by the user while their disk still held the last writes (a stalled or frozen
  // file system): their report comes when they are done, and the window never waits.
  std::vector<std::unique_ptr<TapRecorder>> finishing;
  Timer* clock = nullptr;  // the title's elapsed time, a recording that ended by itself,
                           // and those finishing
};

// Starts a recording (the save dialog first), or ends the one in progress.
void toggleRecording(Trazan& t);
// Starts recording into path at once; false, with a box, when there is no input to
// record from. options: the recorder's (whether path may be a symbolic link).
bool startRecording(Trazan& t, const std::string& path, const TapRecorder::Options& options = {});
// Ends the recording in progress, if any, and says what was lost or kept when that is
// worth a box.
void endRecording(Trazan& t);
// The same as the user closes the window and the program ends: the box, but no wait
// past its bound for a recorder still writing.
void endRecordingForClose(Trazan& t);
// The same with no box: what it would have said is handed back (empty when nothing).
std::string endRecordingQuietly(Trazan& t);
// The same as the program ends after an error box: no box, a line on stderr when
// something was lost.
void endRecordingForQuit(Trazan& t);
// "Trazan - enregistrement 01:23" while recording, else "Trazan".
std::string recordingCaption(double seconds);
// What became of a recording, for a box or stderr: the files and their lengths, then
// what was lost and why it stopped; empty when there is nothing worth telling.
std::string recordingReport(const TapRecorder& r);
