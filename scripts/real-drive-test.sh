#!/usr/bin/env bash
# qvr and the desktop program against a DVD burner they did not write, through
# a real Linux kernel: tgt emulates the burner over iSCSI on 127.0.0.1, QEMU
# hands it to a guest (Debian's kernel, a busybox initramfs, the host's root
# read-only over 9p) as a pass-through SCSI device, and the guest runs
# scripts/real-drive/guest.sh on /dev/sr0. The host changes discs when the
# guest asks and checks the written discs' backing files with xorriso and
# pycdlib afterwards.
#
# Needs root, qemu-system-x86, qemu-block-extra, tgt and busybox-static, and a
# built qvr; exits 77 (skipped) without them. The desktop program's part runs
# where the build has the program. Fetches the kernel package with
# apt-get download once into BUILD/real-drive. The guest uses the software
# CPU (QVR_RIG_KVM=1 tries KVM). Usage: QVR_REAL_DRIVE=1 scripts/real-drive-test.sh
set -uo pipefail
started=$SECONDS
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QVR_BUILD_DIR:-build}
[[ $build = /* ]] || build=$root/$build
here=$root/scripts/real-drive
. "$here/rig.sh"

[ "${QVR_REAL_DRIVE:-0}" = 1 ] || rig_skip "set QVR_REAL_DRIVE=1 to boot the guest (root, a kernel download, a few minutes)"
rig_check_tools
qvr=${QVR_RIG_QVR:-$build/bin/qvr}
[ -x "$qvr" ] || rig_skip "$qvr is not built"
# The desktop program's scenario is skipped where the build has none.
quorvella=${QVR_RIG_QUORVELLA-$build/bin/quorvella}
[ -x "$quorvella" ] || quorvella=

cache=$build/real-drive
share=$cache/share
mkdir -p "$cache"
rig_kernel "$cache"
rig_initramfs "$cache" "$here"

rm -rf "$share"
mkdir -p "$share/discs"
echo "QVR=$qvr QUORVELLA=$quorvella RIG_SHARE=$share RIG_HERE=$here" >"$share/env"
/usr/bin/python3 "$here/make_trees.py" "$share" || exit 1

trap 'rig_stop_burner' EXIT
rig_blank_dvd "$share/discs/first.img"
rig_start_burner "$share/discs/first.img" "$cache/tgtd.log" || { rig_note "the emulated burner did not start"; exit 1; }

# Serves the guest's requests (one line in $share/request) until it ends.
serve() {
  local line
  while [ ! -f "$share/guest-finished" ] && kill -0 "$1" 2>/dev/null; do
    if [ -f "$share/request" ]; then
      line=$(cat "$share/request")
      rm -f "$share/request"
      rig_note "guest asks: $line"
      set -- "$1" $line
      case $2 in
        blank) rig_blank_dvd "$share/discs/$3" && rig_insert "$share/discs/$3" ;;
        disc) rig_insert "$share/discs/$3" ;;
        offline) rig_offline ;;
        *) rig_note "unknown request: $line" ;;
      esac
      echo done >"$share/answer"
    fi
    sleep 0.1
  done
}

guest_started=$SECONDS
rig_run_guest "$cache" "$share" "${QVR_RIG_GUEST_SCRIPT:-$here/guest.sh}" "$cache/console.log" &
guest=$!
serve "$guest"
wait "$guest"
guest_status=$?
guest_seconds=$((SECONDS - guest_started))
rig_stop_burner

cat "$share/guest.log" 2>/dev/null
boot=$(sed -n 's/^rig: booted in \([0-9.]*\) s.*/\1/p' "$cache/console.log" | head -1)
[ -f "$share/guest-finished" ] || {
  echo "FAIL guest-ran-to-the-end: QEMU exited with $guest_status; console:" >>"$share/results"
  tail -30 "$cache/console.log"
}

# The host's view of what was burned: the backing files, read by two readers
# that are not ours.
touch "$share/discs-to-check"
/usr/bin/python3 "$here/check_discs.py" "$share" >>"$share/results"

echo "---- results"
cat "$share/results"
echo "guest boot: ${boot:-?} s (guest clock), guest run: $guest_seconds s, whole rig: $((SECONDS - started)) s"
! grep -q '^FAIL' "$share/results" && grep -q '^PASS' "$share/results"
