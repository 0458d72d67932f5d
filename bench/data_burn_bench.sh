#!/usr/bin/env bash
# The desktop program's data burn against `qvr burn` of the same tree on the
# virtual recorder at time scale 0, in the same run: the wall-time ratio, the
# largest stall of the window's thread while 20,000 small files are burned, and
# the peak memory while 2 GB of files are burned.
#   bench/data_burn_bench.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work"
home="$work/home"
mkdir -p "$home/vdrive"
printf '[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n' > "$home/vdrive/drives.ini"
ln -sf "$build/bin/libwnaspi32.so" "$home/libwnaspi32.so"
export QUORVELLA_HOME="$home" QVR_WAIT_SCALE=0.001 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
unset QVR_VDRIVE_TIME_SCALE

small="$work/small"   # 20,000 files of 1-3 KB in 100 folders
if [ ! -d "$small" ]; then
  for d in $(seq 0 99); do
    mkdir -p "$small/d$d"
    for f in $(seq 0 199); do head -c $((1000 + (f * 37) % 2000)) /dev/urandom > "$small/d$d/f$f.txt"; done
  done
fi
large="$work/large"   # 2 GB in 8 files of 250 MB
if [ ! -d "$large" ]; then
  mkdir -p "$large"
  for i in $(seq 1 8); do head -c 250000000 /dev/urandom > "$large/part$i.bin"; done
fi

run_cli() {  # medium tree
  "$build/bin/qvr" vdrive insert 0 "$1" > /dev/null
  local t0=$(date +%s.%N)
  "$build/bin/qvr" burn "$2" > /dev/null
  echo "$(date +%s.%N) - $t0" | bc
}

for case in "small dvd+r $small" "large dvd+r $large"; do
  set -- $case
  cli=$(run_cli "$2" "$3")
  out=$("$build/bin/qvr_data_burn_bench" "$3" --medium "$2")
  gui=$(echo "$out" | awk '/burn_seconds/ {print $2}')
  echo "$1: qvr burn ${cli}s, window ${gui}s, ratio $(echo "scale=3; $gui / $cli" | bc)"
  echo "$out" | sed 's/^/  /'
done
