#!/usr/bin/env bash
# Three drives at once against one: a three-disc archive set on CD-Rs with the
# virtual recorder at its real speed (time scale 1), so the drives and not the
# processor set the pace. Times one drive writing and verifying one disc of the
# set, then three drives doing the whole set; the target is at most 1.2 times.
#
# Usage: bench/archive_drives_bench.sh [BUILD_DIR]   (MEDIUM=100M: the size of one disc)
set -euo pipefail
build=${1:-build}
qvr=$(realpath "$build/bin/qvr")
medium=${MEDIUM:-100M}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVELLA_HOME=$work/home QVR_VDRIVE_TIME_SCALE=1
mkdir -p "$work/home/vdrive" "$work/tree"
printf '[settings]\ntime_scale=1\n[drive0]\nvendor=QVR\n[drive1]\nvendor=QVR\n[drive2]\nvendor=QVR\n' \
  > "$work/home/vdrive/drives.ini"
# A little under three discs of files of several sizes.
mib=$(( ${medium%M} ))
for i in $(seq 1 $(( mib * 3 * 9 / 10 / 5 ))); do
  head -c $(( (i % 5 + 3) * 1024 * 1024 )) /dev/urandom > "$work/tree/file$i.bin"
done
planned=$("$qvr" plan-set --medium "$medium" "$work/tree" 2>/dev/null | wc -l)
echo "tree: $(du -sm "$work/tree" | cut -f1) MB, $planned disc(s) of $medium"

seconds() { date +%s.%N; }
for d in 0 1 2; do "$qvr" vdrive insert $d cd-r >/dev/null; done
start=$(seconds)
"$qvr" burn-set --name One --medium "$medium" --disc 1 -d D "$work/tree" >/dev/null
one=$(echo "$(seconds) - $start" | bc)
for d in 0 1 2; do "$qvr" vdrive insert $d cd-r >/dev/null; done
start=$(seconds)
"$qvr" burn-set --name Three --medium "$medium" -d D -d E -d F "$work/tree" | tail -1
three=$(echo "$(seconds) - $start" | bc)
printf 'one drive, one disc: %.1f s\nthree drives, %s discs: %.1f s (%.2fx)\n' "$one" "$planned" "$three" \
  "$(echo "$three / $one" | bc -l)"
