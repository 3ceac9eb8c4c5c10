#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs each one
# for SECONDS, one after another, on a scratch copy of its seed corpus (plus the hostile-input
# corpus and any regression files) with its dictionary.
# Fails on any crash, leak, timeout, out-of-memory, input slower than 20 s or sanitizer report.
# The image targets skip inputs whose header states more pixels than VENDRIX_FUZZ_MAX_PIXELS
# (a CMake cache variable, 4 M by default; see fuzz/CMakeLists.txt).
#
#   fuzz/run.sh SECONDS          (default 60)
#   VENDRIX_FUZZ_BUILD=folder    build folder (default build-fuzz in the repository)
#   VENDRIX_FUZZ_JOBS=n          build jobs (default 2)
#   VENDRIX_FUZZ_TARGETS="a b"   the targets to run (default: bitmap_load palette_load roundtrip png_load)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
build=${VENDRIX_FUZZ_BUILD:-$root/build-fuzz}
jobs=${VENDRIX_FUZZ_JOBS:-2}

case "$seconds" in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh SECONDS" >&2; exit 2 ;;
esac

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVENDRIX_FUZZ=ON -DVENDRIX_BUILD_APP=OFF -DVENDRIX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
read -r -a targets <<<"${VENDRIX_FUZZ_TARGETS:-bitmap_load palette_load roundtrip png_load}"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

dict_of() {
  case "$1" in
    palette_load) echo "$root/fuzz/dict/palette.dict" ;;
    *) echo "$root/fuzz/dict/image.dict" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

work="$build/runs"
mkdir -p "$work"
status=0
summary=""
for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  artifacts="$work/artifacts-$target"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  cp "$root/fuzz/corpus/$target/"* "$corpus/"
  # The hostile-input files start the fuzzer at the edges the readers must hold.
  find "$root/tests/data/hostile" -maxdepth 1 -type f \( -name '*.bmp' -o -name '*.pcx' -o -name '*.pal' -o -name '*.png' \
    -o -name '*.gpl' -o -name '*.hex' -o -name '*.txt' \
    -o -name '*.act' -o -name '*.bin' \) -exec cp {} "$corpus/" \;
  if [ -d "$root/fuzz/regressions/$target" ]; then
    cp "$root/fuzz/regressions/$target/"* "$corpus/" 2>/dev/null || true
  fi
  log="$work/$target.log"
  echo "== fuzz_$target for ${seconds}s (log: $log)"
  set +e
  "$build/fuzz/fuzz_$target" "$corpus" \
    -dict="$(dict_of "$target")" \
    -max_total_time="$seconds" \
    -rss_limit_mb=2048 \
    -timeout=20 \
    -max_len=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  line="fuzz_$target: ${runs:-?} executions, ${speed:-?} exec/s, exit $rc"
  echo "$line"
  summary+="$line"$'\n'
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    status=1
    echo "fuzz_$target FAILED; last lines of the log:" >&2
    tail -n 40 "$log" >&2
    ls -l "$artifacts" >&2
  fi
done
echo "---"
printf '%s' "$summary"
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a problem (reproducers under $work/artifacts-*)" >&2
fi
exit "$status"
