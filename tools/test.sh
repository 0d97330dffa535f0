#!/usr/bin/env bash
# Installs what is missing, builds the debug configuration (AddressSanitizer and
# UBSan) and runs every test, then builds the optimised configuration with the
# unit tests and runs those again: optimisation breaks builds and exposes
# faults (uninitialised reads, undefined behaviour) that the debug build hides.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake --preset debug
cmake --build --preset debug -j "$(nproc)"
# The Windows sources, cross-compiled with MinGW-w64: objects only, warnings
# as errors.
cmake --preset windows-check
cmake --build --preset windows-check -j "$(nproc)"
ctest --preset debug -j "$(nproc)"
# Every fuzz target builds and runs a few seconds over its seeds, so none
# rots between the long runs.
FUZZ_JOBS=3 bash tools/fuzz.sh 5

cmake --preset release-tests
cmake --build --preset release-tests -j "$(nproc)"
ctest --preset release-tests -j "$(nproc)"
