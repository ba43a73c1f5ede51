#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The native PipeWire input (no ALSA, no pulse protocol in between) on a private server:
#   - "default" picks it when a PipeWire server answers; tones arrive left in A and
#     right in B, and half of full scale reads on the labels;
#   - the stream is listed as "Trazan", with its icon, role and description;
#   - stopped, it leaves the graph; ON takes it again;
#   - its node removed, or the server killed, while capturing: one error box, then the
#     program ends;
#   - a target that does not exist is named in the start-up box.
source "$(dirname "$0")/pipewire.sh"
export E2E_INPUT=pipewire

pipewire_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB default
e2e_gtest RealInput.StreamNamesItselfInTheServersListing
e2e_gtest RealInput.StoppedInstrumentReleasesItsStreamAndOnTakesItAgain
e2e_gtest RealInput.UnknownSourceIsNamedInTheStartUpBox pipewire:no.such.node
pulse_tone 1000.13 250 0.5 0.5
e2e_gtest RealInput.HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed
e2e_gtest RealInput.SourceRemovedWhileCapturingIsReportedAndTheProgramEnds pipewire:scope
pipewire_kill
e2e_log passed
