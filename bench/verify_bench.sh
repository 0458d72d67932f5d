#!/usr/bin/env bash
# Verification after a 2 GB burn on the virtual recorder: with the digests
# taken while burning (qvr burn --verify, reads only the disc) against the
# verification that reads every source again (--verify-sources), same run.
# qvr burn reports how long its verification took; best of three of each.
#
#   bench/verify_bench.sh [QVR_BINARY] [WORK_DIR]
set -euo pipefail

qvr=${1:-$(dirname "$0")/../build/bin/qvr}
work=${2:-${TMPDIR:-/tmp}/qvr-verify-bench}
[ -x "$qvr" ] || { echo "qvr not found at $qvr (pass it as the first argument)" >&2; exit 2; }
qvr=$(readlink -f "$qvr")
mkdir -p "$work/home/vdrive" "$work/src"
printf '[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n' > "$work/home/vdrive/drives.ini"
for i in 1 2 3 4; do
  [ -f "$work/src/part$i.bin" ] || head -c $((512 << 20)) /dev/urandom > "$work/src/part$i.bin"
done

run() {  # prints the seconds of the verification after one burn onto a fresh DVD+R
  export QUORVELLA_HOME="$work/home" QVR_VDRIVE_TIME_SCALE=0 QVR_WAIT_SCALE=0
  "$qvr" vdrive eject 0 > /dev/null 2>&1 || true
  "$qvr" vdrive insert 0 dvd+r > /dev/null
  cat "$work/src/"*.bin > /dev/null  # sources in the page cache for every variant
  "$qvr" burn "$@" "$work/src" > "$work/out.txt" 2>&1 || { cat "$work/out.txt" >&2; exit 1; }
  sed -n 's/^Verification read [0-9]* sectors in \([0-9.]*\) s$/\1/p' "$work/out.txt"
}
best() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

digests=() sources=()
for r in 1 2 3; do
  digests+=("$(run --verify)")
  sources+=("$(run --verify-sources)")
done
d=$(best "${digests[@]}") s=$(best "${sources[@]}")
python3 -c "print('verification after a 2 GB burn: %.2f s with the digests taken while burning, %.2f s reading the sources again, ratio %.2f (target: at most 0.6)' % ($d, $s, $d / $s))"
