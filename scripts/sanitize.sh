#!/usr/bin/env bash
# The sanitizer suite: the engines and their tests built with ASan and UBSan
# (build-asan/) and run, the fuzz targets' stored inputs replayed there too;
# then the engine tests that run threads built with ThreadSanitizer
# (build-tsan/) and run. Only the engine libraries and these test programs
# are built, so the suite stays a fraction of the full build.
# Usage: scripts/sanitize.sh [asan|tsan]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QVR_JOBS:-2}
which=${1:-all}
export QT_QPA_PLATFORM=offscreen

configure() {  # folder, sanitizer flags
  # -O1 with minimal debug information: a quicker build, stack traces that name lines.
  local flags="$2 -O1 -g1 -fno-omit-frame-pointer"
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" >/dev/null
}

run() {  # folder, test program, gtest filter
  echo "== $2 ${3:-}"
  "$1/tests/$2" --gtest_brief=1 ${3:+--gtest_filter="$3"}
}

started=$SECONDS
if [ "$which" = all ] || [ "$which" = asan ]; then
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
  # The image readers' tests (external tools) and the FFmpeg decoder stay with
  # the normal run: they add build time and no engine code of their own.
  asan_tests=(vdrive_tests platform_tests engine_data_tests engine_data_drive_tests engine_audio_tests
              engine_audio_vdrive_tests cli_tests fuzz_replay_tests)
  cmake --build build-asan -j"$jobs" --target qvr wnaspi32 "${asan_tests[@]}"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  for t in "${asan_tests[@]}"; do run build-asan "$t"; done
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  echo "ASan/UBSan suite: $((SECONDS - started)) s"
fi
if [ "$which" = all ] || [ "$which" = tsan ]; then
  tsan_start=$SECONDS
  configure build-tsan "-fsanitize=thread"
  cmake --build build-tsan -j"$jobs" --target engine_data_tests engine_audio_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  # The slot ring, the image producer and writer, the audio read-ahead and
  # write job with the recorder's emulation.
  run build-tsan engine_data_tests 'SlotRing*:ImageCache*:ImageStream*:TDiscBurner*:ImageOutput*'
  run build-tsan engine_audio_tests 'ReadAhead*:Job*:OnRecorder*'
  echo "TSan suite: $((SECONDS - tsan_start)) s"
fi
echo "Sanitizer suite: $((SECONDS - started)) s"
