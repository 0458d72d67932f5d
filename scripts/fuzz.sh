#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan (build-fuzz/)
# and runs each for SECONDS (default 60), starting from its seed corpus.
# Inputs that crash are written to tests/fuzz/NAME/crashes/, where the normal
# test run replays them; the corpus grown here stays in build-fuzz/.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (SECONDS 0: build only)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(session_import stored_files language_file wave_chunks cue_sheet config_file
                                     vdrive_commands project_file rock_ridge playlists cd_text mime_message
                                     report_form command_text)
build=${QVR_FUZZ_BUILD_DIR:-build-fuzz}
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVR_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"${QVR_JOBS:-2}" --target "${targets[@]/#/fuzz_}"
[ "$seconds" != 0 ] || exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
summary=()
for t in "${targets[@]}"; do
  corpus="$build/fuzz/corpus-$t"
  mkdir -p "$corpus" "tests/fuzz/$t/crashes"
  log="$build/fuzz/$t.log"
  echo "== fuzz_$t for ${seconds} s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="tests/fuzz/$t/crashes/" "$corpus" "tests/fuzz/$t/corpus" >"$log" 2>&1; then
    failed+=("$t")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo "?")
  summary+=("$(printf '%-16s %12s executions  %6s edges  %s' "$t" "$runs" "$cov" \
    "$([[ " ${failed[*]} " == *" $t "* ]] && echo "FOUND A FAULT (see $log)" || echo clean)")")
done
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ]
