#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The instrument's real capture path (ALSA "default" -> PulseAudio) reading tones that a
# private server's null sink carries, started through the real "ON" button:
#   - 1 kHz left and 250 Hz right arrive in channels A and B;
#   - 1 kHz at half of full scale reads "F=1000hz", "VM= 4.0v", "Vm= -4.0v" at the start
#     settings, and channel A's red trace is drawn on the screen;
#   - a ramp played at the sink's rate arrives in unbroken buffers.
source "$(dirname "$0")/pulse.sh"

pulse_start
pulse_tone 1000 250 0.9 0.9
e2e_gtest RealInput.StereoToneArrivesLeftInAAndRightInB
e2e_gtest RealInput.StreamNamesItselfInTheServersListing

# A hair off 1 kHz, so that over a few seconds the sampling meets the peaks too. The
# drift's cycle (0.77 s) is no divisor of the labels' 0.5 s tick, which would otherwise
# see the same sampling phase at every tick.
pulse_tone 1000.13 250 0.5 0.5
e2e_gtest RealInput.HalfScaleToneReadsOnTheLabelsAndIsDrawnInRed
pulse_ramp
e2e_gtest RealInput.RampArrivesInUnbrokenBuffers
e2e_log passed
