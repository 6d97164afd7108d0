#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan+UBSan) in build-fuzz and runs each over
# a copy of its seed corpus: the bencode parser for about a minute, the readers of the
# service's replies and of the clients' INI and JSON settings files for about 30 seconds each.
# Fails on any crash or sanitizer report.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bencode_seconds=${CORVALIS_FUZZ_SECONDS:-60}
service_seconds=${CORVALIS_FUZZ_SERVICE_SECONDS:-30}
settings_seconds=${CORVALIS_FUZZ_SETTINGS_SECONDS:-30}
export CCACHE_DIR=${CCACHE_DIR:-$here/.cache/ccache}

cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCORVALIS_BUILD_FUZZERS=ON -DCORVALIS_BUILD_TESTS=ON -DCORVALIS_SANITIZE=ON
cmake --build build-fuzz --target bencode_fuzzer service_reply_fuzzer inidocument_fuzzer jsontextdocument_fuzzer \
  -j "${CORVALIS_JOBS:-2}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# run_fuzzer <target> <seed corpus> <seconds>
run_fuzzer() {
  local target=$1 corpus=$2 seconds=$3
  local dir="$work/$target"
  mkdir -p "$dir/artifacts"
  cp -r "$corpus" "$dir/corpus"
  local status=0
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" || status=$?
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$dir/artifacts")" ]; then
    echo "fuzz: $target failed (status $status); failing inputs:" >&2
    mkdir -p "build-fuzz/artifacts/$target"
    cp -r "$dir/artifacts/." "build-fuzz/artifacts/$target/" 2>/dev/null || true
    ls -l "build-fuzz/artifacts/$target" >&2 || true
    return 1
  fi
  echo "fuzz: $target, no crash in ${seconds} s"
}

status=0
run_fuzzer bencode_fuzzer tests/fuzz/corpus "$bencode_seconds" || status=1
run_fuzzer service_reply_fuzzer tests/fuzz/service-corpus "$service_seconds" || status=1
run_fuzzer inidocument_fuzzer tests/fuzz/ini-corpus "$settings_seconds" || status=1
run_fuzzer jsontextdocument_fuzzer tests/fuzz/json-corpus "$settings_seconds" || status=1
exit $status
