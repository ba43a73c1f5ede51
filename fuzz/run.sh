#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs fuzz targets of a fuzz build for FUZZ_SECONDS each (default 60) and says how many
# inputs each tried. The seeds in fuzz/corpus/<target> are read first (every crash once
# found stays there, so each run replays them); what a run adds goes to
# <build>/corpus/<target>, a crash to <build>/artifacts/.
#   fuzz/run.sh <fuzz build dir> [target...]      (targets: adjustment signal measure wav_file scpi)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh <fuzz build dir> [target...]}" && pwd)
shift
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    targets+=("$n")
  done
fi
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/../tests/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

status=0
for t in "${targets[@]}"; do
  exe=$build/${t}_fuzz
  [ -x "$exe" ] || { echo "fuzz: $exe is not built" >&2; exit 1; }
  mkdir -p "$build/corpus/$t" "$build/artifacts" "$build/logs"
  log=$build/logs/$t.log
  # -timeout: an input that runs for 10 s counts as a hang and fails the run.
  if "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$here/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    corpus=$(ls "$build/corpus/$t" | wc -l)
    echo "fuzz $t: ${runs:-?} inputs in ${seconds} s, no fault (working corpus $corpus inputs)"
  else
    status=1
    echo "fuzz $t: FAULT; log $log" >&2
    grep -E 'ERROR|runtime error|adjustment box|signal path|drawing:|remote line|Test unit written|SUMMARY' "$log" | head -n 20 >&2 || true
    echo "Keep the input as a regression seed: cp <artifact> $here/corpus/$t/, then fix the fault." >&2
  fi
done
exit $status
