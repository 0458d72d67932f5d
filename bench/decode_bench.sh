#!/usr/bin/env bash
# Decoding a 60-minute compilation (20 tracks of 3 minutes: 7 MP3, 7 FLAC, 6
# Ogg Vorbis, made here from a generated signal) to 44.1 kHz 16-bit stereo
# WAVE: the program's decoder on one thread and on every core against the
# ffmpeg command line converting the same files one after another, in the
# same run. Prints the best of three wall times and the ratios.
#
#   bench/decode_bench.sh [BENCH_BINARY] [WORK_DIR]
set -euo pipefail

bench=${1:-$(dirname "$0")/../build/bench/qvr_decode_bench}
[ -x "$bench" ] || bench=$(dirname "$0")/../build/bin/qvr_decode_bench
work=${2:-${TMPDIR:-/tmp}/qvr-decode-bench}
[ -x "$bench" ] || { echo "qvr_decode_bench not found (pass it as the first argument)" >&2; exit 2; }
mkdir -p "$work/src" "$work/out"

files=()
for i in $(seq -w 1 20); do
  case $((10#$i % 3)) in
    0) ext=ogg; codec="-c:a libvorbis -q:a 5" ;;
    1) ext=mp3; codec="-c:a libmp3lame -b:a 192k" ;;
    2) ext=flac; codec="-c:a flac" ;;
  esac
  f="$work/src/track$i.$ext"
  if [ ! -s "$f" ]; then
    # A tone sweeping through the band over pink noise: nothing a codec finds trivial.
    ffmpeg -nostdin -loglevel error -y -filter_complex \
      "aevalsrc='0.3*sin(2*PI*(200+$i*10)*t*(1+t/60))|0.3*sin(2*PI*(300+$i*10)*t)':s=44100:d=180[a];anoisesrc=c=pink:a=0.1:d=180:r=44100,aformat=channel_layouts=stereo[n];[a][n]amix=inputs=2" \
      $codec "$f"
  fi
  files+=("$f")
done

best() {  # best of three wall times of a command printing nothing
  local best=""
  for _ in 1 2 3; do
    local t0 t1 t
    t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.2f' "$best"
}

ffmpeg_all() {
  for f in "${files[@]}"; do
    ffmpeg -nostdin -loglevel error -y -i "$f" -ar 44100 -ac 2 -c:a pcm_s16le "$work/out/ref.wav"
  done
  rm -f "$work/out/ref.wav"
}

cores=$(nproc)
t_ffmpeg=$(best ffmpeg_all)
t_one=$(best "$bench" 1 "$work/out" "${files[@]}")
t_all=$(best "$bench" "$cores" "$work/out" "${files[@]}")
echo "60-minute compilation (7 MP3, 7 FLAC, 6 Ogg), best of three:"
echo "  ffmpeg CLI, one file after another: ${t_ffmpeg} s"
printf '  qvr decoder, 1 thread:  %s s  ratio %.2f (target <= 1.0)\n' "$t_one" "$(echo "$t_one / $t_ffmpeg" | bc -l)"
printf '  qvr decoder, %d threads: %s s  ratio %.2f (target <= 0.6)\n' "$cores" "$t_all" "$(echo "$t_all / $t_ffmpeg" | bc -l)"

# The same files burnt from the main window ("Burn Audio" on the virtual
# recorder at time scale 0): the largest stall of the window's thread while
# they are decoded and burnt.
window_bench=$(dirname "$bench")/qvr_data_burn_bench
[ -x "$window_bench" ] || window_bench=$(dirname "$bench")/../bin/qvr_data_burn_bench
if [ -x "$window_bench" ]; then
  home="$work/home"
  mkdir -p "$home/vdrive"
  printf '[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n' > "$home/vdrive/drives.ini"
  ln -sf "$(cd "$(dirname "$window_bench")" && pwd)/libwnaspi32.so" "$home/libwnaspi32.so"
  out=$(QUORVELLA_HOME="$home" QVR_WAIT_SCALE=0.001 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
        "$window_bench" "$work/src" --audio)
  echo "  Burn Audio from the window: $(echo "$out" | awk '/burn_seconds/ {print $2}') s," \
       "largest stall of the window's thread $(echo "$out" | awk '/ui_max_gap_ms/ {print $2}') ms (target <= 50)," \
       "$(echo "$out" | awk '/result/ {print $2}')"
fi
