#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-16, AddressSanitizer and UBSan) and runs
# each for the given number of seconds, all of them or the ones named:
#   tools/fuzz.sh <seconds> [target…]
# Each run starts from the target's seed corpus (fuzz/corpus/<target>, only
# read) and keeps what it learns in build/fuzz/corpus/<target>; a crash is
# written to build/fuzz/findings/<target>/ and fails the script.
# FUZZ_JOBS runs that many targets side by side (default 1, at most 6).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh <seconds> [target…]" >&2
  exit 2
fi
seconds="$1"
shift

jobs="${FUZZ_JOBS:-1}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then jobs=1; fi
if [ "$jobs" -gt 6 ]; then jobs=6; fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

# The file readers' targets write a few files per input: a memory-backed
# temporary folder makes them a hundred times faster than most disks.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local name="$1"
  local exe="$build/fuzz/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target $name" >&2
    return 1
  fi
  local learnt="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$learnt" "$findings" "$(dirname "$log")"
  if "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$learnt" "fuzz/corpus/$name" >"$log" 2>&1; then
    local stats
    stats="$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: ' "$log" | tail -3 | tr '\n' ' ')"
    echo "fuzz: $name ok — $stats"
  else
    echo "fuzz: $name FAILED, see $log and $findings/" >&2
    tail -40 "$log" >&2
    return 1
  fi
}

failed=0
running=0
pids=()
for name in "${targets[@]}"; do
  run_one "$name" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
