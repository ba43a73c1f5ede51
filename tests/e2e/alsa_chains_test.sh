#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ALSA PCMs that are chains of plugins over a PulseAudio server (a private
# configuration): `route` and `copy` over `plug` over `pulse`, and `plug` over `route`
# over `plug` over `pulse`. Whatever each chain's period and wake-ups, the tone arrives
# for longer than the stall limit and no "aucun échantillon" is reported; the ramp
# arrives in unbroken buffers through one of them.
source "$(dirname "$0")/pulse.sh"

cat >"$HOME/.asoundrc" <<EOT
pcm.plugpulse { type plug slave.pcm "pulse" }
pcm.routeplug { type route slave.pcm "plugpulse" ttable.0.0 1 ttable.1.1 1 }
pcm.copyplug { type copy slave.pcm "plugpulse" }
pcm.plugrouteplug { type plug slave.pcm "routeplug" }
EOT

pulse_start
pulse_tone 1000 250 0.9 0.9
for pcm in plugpulse routeplug copyplug plugrouteplug; do
  e2e_gtest RealInput.ToneGoesOnForLongerThanTheStallLimit "alsa:$pcm"
done
pulse_ramp
e2e_gtest RealInput.RampArrivesInUnbrokenBuffers alsa:routeplug
e2e_log passed
