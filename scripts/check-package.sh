#!/usr/bin/env bash
# Builds the Debian package from ./build, installs it on this machine, runs
# the installed programs as an unprivileged user, and removes the package
# again. Needs root (dpkg). Usage: scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root (dpkg -i)" >&2; exit 1; }
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/quorvella_*_*.deb | head -1)
work=$(mktemp -d)
trap 'dpkg -r quorvella >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/src/docs"
echo hello >"$work/src/a.txt"
echo report >"$work/src/docs/Long report.txt"
chmod -R a+rwX "$work"

dpkg -i "$deb" >/dev/null || apt-get -f install -y -qq >/dev/null
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME="$work/home")

"${as_user[@]}" quorvella --help | grep -q BISO
"${as_user[@]}" qvr build-iso -o "$work/out.iso" --volume-id PKGCHECK --quiet "$work/src"
isoinfo -d -i "$work/out.iso" | grep -q 'Volume id: PKGCHECK'
# The virtual recorder is found in the package's private library folder ...
"${as_user[@]}" qvr devices | grep -q 'Virtual Recorder'
# ... and its discs live in the user's data folder, never beside the program.
[ -d "$work/home/.local/share/Quorvella/vdrive" ]
[ ! -e /usr/bin/vdrive ]
echo "check-package: $deb installs and runs as an unprivileged user"
