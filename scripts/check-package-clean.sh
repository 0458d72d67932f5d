#!/usr/bin/env bash
# Installs the Debian package built by scripts/check-package.sh (or cpack) on a
# clean Debian 12 made with debootstrap (minbase: no Qt, FFmpeg or anything
# else a build machine has), letting apt fetch what the Depends name, then runs
# the installed programs there as an unprivileged user: the help, an image
# built with qvr build-iso, and the window started headless until it is ready.
# Needs root, debootstrap and the network; takes a few minutes, so it is not
# part of the test suite. The system made is removed afterwards.
# Usage: scripts/check-package-clean.sh [DEB]
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "check-package-clean: run as root (debootstrap, chroot)" >&2; exit 1; }
fail() { echo "check-package-clean: $*" >&2; exit 1; }
deb=${1:-$(ls -t build/quorvella_*_*.deb 2>/dev/null | head -1)}
[ -f "$deb" ] || fail "no package; build one with: (cd build && cpack -G DEB)"
mirror=${QVR_DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d /var/tmp/qvr-clean.XXXXXX)
chmod 755 "$root"  # the root of the new system, which every user must be able to enter
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; fail "debootstrap failed"; }
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/quorvella.deb"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/quorvella.deb >/dev/null
in_root dpkg-query -W -f='${Status}\n' quorvella | grep -q "install ok installed" || fail "the package did not install"

in_root useradd --create-home --shell /bin/sh tester
mkdir -p "$root/home/tester/src/docs"
echo hello >"$root/home/tester/src/a.txt"
echo report >"$root/home/tester/src/docs/Long report.txt"
in_root chown -R tester:tester /home/tester/src
as_tester() { in_root runuser -u tester -- env -C /home/tester HOME=/home/tester "$@"; }

as_tester quorvella --help | grep -q BISO || fail "quorvella --help"
as_tester qvr build-iso -o /home/tester/out.iso --volume-id CLEANCHECK --quiet /home/tester/src || fail "qvr build-iso"
grep -q CLEANCHECK "$root/home/tester/out.iso" || fail "the image lacks its volume id"
as_tester qvr devices | grep -q 'Virtual Recorder' || fail "qvr devices finds no virtual recorder"
# The window itself: Qt's platform plugin, fonts and libraries all present.
as_tester timeout 60 env QT_QPA_PLATFORM=offscreen QVR_STARTUP_ANSWERS=ENGLISH,no \
  QT_LOGGING_RULES=qvr.app.info=true sh -c 'quorvella 2>&1 & pid=$!
    for i in $(seq 600); do
      grep -q "main window ready" /home/tester/window.log 2>/dev/null && break; sleep 0.1
    done; kill $pid; wait $pid' >"$root/home/tester/window.log" 2>&1 || true
grep -q "main window ready" "$root/home/tester/window.log" ||
  { tail -20 "$root/home/tester/window.log" >&2; fail "the window did not start"; }
echo "check-package-clean: $deb installs on a clean Debian 12 and runs as an unprivileged user"
