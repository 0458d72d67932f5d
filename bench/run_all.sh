#!/usr/bin/env bash
# Runs every benchmark comparison (bench/run_all.py) while holding one of the
# machine's two build slots, so that no compile disturbs the measurement.
#   bench/run_all.sh [--quick] [--build DIR] [--work DIR] [--reps N] [--only NAME,...]
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../scripts/build-slot" python3 "$here/run_all.py" "$@"
