#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers include downwards only: the platform layer (widgets and wave input) knows
# nothing of the program above it, the instrument's drawing and measuring, the
# spectrum's computations, the stream trigger and the SCPI parser know no Qt, and the
# capture engine shows no box and pumps no events (app/ does, through its host).
# Said of the sources, and made so by the build: with the very flags a layer's files are
# compiled with (compile_commands.json), what it must not use is not found, while what
# it may use is.
#   tests/layering_test.sh SOURCE_DIR BUILD_DIR
root=${1:?source folder}
build=${2:?build folder}
cd "$root" || exit 1
status=0
offence() {
  echo "$1"
  status=1
}
while IFS= read -r line; do
  offence "platform includes the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*"(app|capture|scope|spectrum|measure|dialogs)/' platform)
while IFS= read -r line; do
  offence "scope includes Qt: $line"
done < <(grep -rnE '^\s*#\s*include\s*<Q' scope)
while IFS= read -r line; do
  offence "capture uses the window toolkit: $line"
done < <(grep -rnE '^\s*#\s*include\s*("platform/widgets/|<Q)|\b(messageBox|doEvents|processEvents|QMessageBox)\b' capture)
while IFS= read -r line; do
  offence "the SCPI parser includes Qt or the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*(<Q|"(app|capture|scope|spectrum|dialogs|platform)/)' remote --exclude='scpi_server.*')
while IFS= read -r line; do
  offence "spectrum includes Qt or the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*(<Q|"(app|capture|scope|dialogs)/)' spectrum)
while IFS= read -r line; do
  offence "measure includes Qt or the program above it: $line"
done < <(grep -rnE '^\s*#\s*include\s*(<Q|"(app|capture|scope|spectrum|dialogs)/)' measure | grep -v '"scope/volts.h"')

# Each row: a source of the layer, a header, and whether the layer may include it.
python3 - "$build/compile_commands.json" <<'EOF' || status=1
import json, shlex, subprocess, sys

rows = [
    ("scope/draw.cpp", "scope/draw.h", True),
    ("scope/draw.cpp", "platform/widgets/canvas.h", True),
    ("scope/draw.cpp", "platform/widgets/drawing_area.h", False),
    ("scope/draw.cpp", "platform/wavein/wave_in.h", False),
    ("scope/draw.cpp", "capture/capture_engine.h", False),
    ("scope/draw.cpp", "<QWidget>", False),
    ("capture/capture_engine.cpp", "capture/capture_engine.h", True),
    ("capture/capture_engine.cpp", "platform/wavein/wave_in.h", True),
    ("capture/capture_engine.cpp", "scope/channel_settings.h", True),
    ("capture/capture_engine.cpp", "scope/measure.h", False),
    ("capture/capture_engine.cpp", "platform/widgets/message_box.h", False),
    ("capture/capture_engine.cpp", "platform/widgets/event_pump.h", False),
    ("capture/capture_engine.cpp", "app/program_host.h", False),
    ("capture/capture_engine.cpp", "<QMessageBox>", False),
    ("platform/wavein/wave_in.cpp", "platform/wavein/wave_in_layer.h", True),
    ("platform/wavein/wave_in.cpp", "capture/capture_engine.h", False),
    ("platform/wavein/wave_in.cpp", "platform/widgets/event_pump.h", False),
    ("platform/widgets/form.cpp", "platform/widgets/form.h", True),
    ("platform/widgets/form.cpp", "scope/draw.h", False),
    ("platform/widgets/form.cpp", "platform/wavein/wave_in.h", False),
    ("dialogs/capacite.cpp", "dialogs/capacite.h", True),
    ("dialogs/capacite.cpp", "app/trazan.h", False),
    ("dialogs/capacite.cpp", "capture/capture_engine.h", False),
    ("spectrum/real_fft.cpp", "spectrum/real_fft.h", True),
    ("spectrum/real_fft.cpp", "platform/wavein/stream_tap.h", True),
    ("spectrum/real_fft.cpp", "platform/widgets/form.h", False),
    ("spectrum/real_fft.cpp", "scope/draw.h", False),
    ("spectrum/real_fft.cpp", "<QWidget>", False),
    ("measure/trigger_worker.cpp", "platform/wavein/stream_tap.h", True),
    ("measure/trigger_worker.cpp", "scope/measure.h", False),
    ("measure/trigger_worker.cpp", "platform/widgets/event_pump.h", False),
    ("measure/trigger_worker.cpp", "<QWidget>", False),
    ("dialogs/declenchement.cpp", "app/trigger_control.h", False),
    ("measure/measurements.cpp", "measure/statistics.h", True),
    ("measure/measurements.cpp", "scope/volts.h", True),
    ("measure/measurements.cpp", "scope/draw.h", False),
    ("measure/measurements.cpp", "platform/widgets/form.h", False),
    ("remote/scpi_parser.cpp", "remote/scpi_error.h", True),
    ("remote/scpi_parser.cpp", "<QObject>", False),
    ("remote/scpi_parser.cpp", "app/trazan.h", False),
    ("remote/scpi_server.cpp", "<QSocketNotifier>", True),
    ("remote/scpi_server.cpp", "<QTcpServer>", False),
    ("remote/scpi_server.cpp", "app/trazan.h", False),
    ("remote/scpi_server.cpp", "platform/widgets/form.h", False),
    ("app/main_loop.cpp", "tests/support/app_fixture.h", False),
]

with open(sys.argv[1]) as f:
    commands = {c["file"]: c for c in json.load(f)}

def flags(source):
    entry = next((c for path, c in commands.items() if path.endswith("/" + source)), None)
    if entry is None:
        sys.exit(f"{source} is not in {sys.argv[1]}")
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-MD", "-MMD"):
            kept.append(a)
    return kept, entry["directory"]

failed = False
for source, header, allowed in rows:
    args, directory = flags(source)
    line = f"#include {header}\n" if header.startswith("<") else f'#include "{header}"\n'
    compiled = subprocess.run(args + ["-fsyntax-only", "-x", "c++", "-"], input=line, cwd=directory,
                              capture_output=True, text=True).returncode == 0
    if compiled != allowed:
        failed = True
        print(f"{source} {'cannot' if allowed else 'can'} include {header}")
sys.exit(1 if failed else 0)
EOF
[ "$status" -eq 0 ] && echo "layers include downwards only"
exit "$status"
