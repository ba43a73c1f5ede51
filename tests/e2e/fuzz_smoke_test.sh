#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzz targets, built with clang's libFuzzer in a build directory of their own beside
# this one (build and build-asan share build-fuzz), each run for a few seconds over its
# seeds; every crash input once found is one of those seeds.
set -euo pipefail
src=${TRAZAN_SOURCE_DIR:?}
build=${TRAZAN_BUILD_DIR:?}
fuzz=${build%-asan}-fuzz
mkdir -p "$fuzz"
exec 9>"$fuzz/.lock"
flock 9  # one build at a time in it
if [ ! -f "$fuzz/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTRAZAN_FUZZ=ON -DTRAZAN_TESTS=OFF >"$fuzz/configure.log" 2>&1 || { cat "$fuzz/configure.log"; exit 1; }
fi
cmake --build "$fuzz" -j "$(nproc)" --target fuzzers >"$fuzz/build.log" 2>&1 || { tail -n 40 "$fuzz/build.log"; exit 1; }
FUZZ_SECONDS=${FUZZ_SMOKE_SECONDS:-5} bash "$src/fuzz/run.sh" "$fuzz"
