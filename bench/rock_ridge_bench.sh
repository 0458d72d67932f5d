#!/usr/bin/env bash
# What Rock Ridge costs: qvr build-iso of the 20,000-file tree (400 folders of
# 50 files of 1-16 KiB, as image_bench.sh makes it) with and without --rock,
# interleaved, best of nine each; prints both times and their ratio.
#
#   bench/rock_ridge_bench.sh [QVR_BINARY] [WORK_DIR]
set -euo pipefail

qvr=${1:-$(dirname "$0")/../build/bin/qvr}
work=${2:-${TMPDIR:-/tmp}/qvr-image-bench}
[ -x "$qvr" ] || { echo "qvr not found at $qvr (pass it as the first argument)" >&2; exit 2; }
mkdir -p "$work"

python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rng = random.Random(4)
small = os.path.join(work, 'small')
if not os.path.exists(small):
    for d in range(400):
        folder = os.path.join(small, 'folder %03d' % d)
        os.makedirs(folder)
        for f in range(50):
            with open(os.path.join(folder, 'file %02d.dat' % f), 'wb') as out:
                out.write(rng.randbytes(rng.randint(1024, 16384)))
PY
find "$work/small" -type f -exec cat {} + > /dev/null

# Interleaved runs, best of nine each, as wall time and as processor time
# (user + system; the latter is steadier while other work shares the machine).
python3 - "$qvr" "$work/small" "$work/rr.iso" <<'PY'
import resource, subprocess, sys, time
qvr, src, out = sys.argv[1:4]
wall, cpu = {}, {}
for run in range(9):
    for name, extra in (('plain', ['--no-rock']), ('rock', ['--rock'])):
        r0, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
        subprocess.run([qvr, 'build-iso', '--quiet', '-o', out] + extra + [src], check=True)
        seconds, r1 = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
        wall[name] = min(wall.get(name, 1e9), seconds)
        cpu[name] = min(cpu.get(name, 1e9), r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime)
for label, t in (('wall', wall), ('cpu', cpu)):
    print('%-4s plain %.3f s, with Rock Ridge %.3f s, ratio %.3f (target: at most 1.05)'
          % (label, t['plain'], t['rock'], t['rock'] / t['plain']))
PY
rm -f "$work/rr.iso"
