#!/usr/bin/env bash
# Builds the Debian package from ./build and checks it as a user would get it:
#   - its Depends name the package of every library the programs link directly
#     (FFmpeg, libcurl, libudev, Qt, SQLite ...), so apt brings them along;
#   - it installs with dpkg -i (apt-get -f install fetching what is missing);
#   - the installed programs run as a throwaway unprivileged user: the help,
#     an image built with qvr build-iso, and the virtual recorder found where
#     the package put it, its discs in the user's data folder.
# The package and the user are removed again, whatever happens.
# Needs root (dpkg, useradd). Usage: scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "check-package: run as root (dpkg -i, useradd)" >&2; exit 1; }
fail() { echo "check-package: $*" >&2; exit 1; }

(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/quorvella_*_*.deb | head -1)
work=$(mktemp -d)
user=qvrcheck$$
installed=
cleanup() {
  if [ -n "$installed" ]; then dpkg --purge quorvella >/dev/null 2>&1 || true; fi
  userdel "$user" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Every directly linked library of the packed programs belongs to a package the
# Depends field names (what those packages need in turn, apt resolves).
# The package owning a library file, under whichever of its names dpkg knows
# (the /usr merge leaves some libraries recorded under /lib).
owner_of() {
  local real candidate
  real=$(readlink -f "$1")
  for candidate in "$1" "$real" "${real#/usr}" "/usr$1"; do
    dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 && return 0
  done
  return 1
}
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-package: Depends: $depends"
# One package name a line, versions dropped, alternatives each on a line of their own.
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
depends_on() { grep -Fxq "$1" <<<"$depended"; }
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
for binary in usr/bin/quorvella usr/bin/qvr usr/lib/quorvella/libwnaspi32.so; do
  [ -f "$work/unpacked/$binary" ] || fail "$binary is not in the package"
  for soname in $(readelf -d "$work/unpacked/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    library=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
    [ -n "$library" ] || fail "$binary needs $soname, which this system does not have"
    owner=$(owner_of "$library") || fail "no package owns $library"
    depends_on "$owner" || fail "$binary needs $soname from $owner, missing in Depends"
  done
done
for package in libavformat59 libavcodec59 libswresample4 libcurl4 libudev1 libqt6core6 libqt6widgets6 \
               libsqlite3-0 qt6-qpa-plugins; do
  depends_on "$package" || fail "Depends lacks $package"
done

mkdir -p "$work/home" "$work/src/docs"
echo hello >"$work/src/a.txt"
echo report >"$work/src/docs/Long report.txt"
useradd --no-create-home --home-dir "$work/home" --shell /usr/sbin/nologin --user-group "$user"
chown -R "$user:$user" "$work/home"
chmod -R a+rwX "$work/src"
chmod a+rx "$work"

installed=1
dpkg -i "$deb" >/dev/null 2>&1 || apt-get -f install -y -qq >/dev/null
dpkg-query -W -f='${Status}' quorvella | grep -q "install ok installed" || fail "the package did not install"
as_user=(runuser -u "$user" -- env -i -C "$work/home" PATH=/usr/bin:/bin HOME="$work/home")

"${as_user[@]}" quorvella --help | grep -q BISO || fail "quorvella --help"
"${as_user[@]}" qvr build-iso -o "$work/home/out.iso" --volume-id PKGCHECK --quiet "$work/src" || fail "qvr build-iso"
isoinfo -d -i "$work/home/out.iso" | grep -q 'Volume id: PKGCHECK' || fail "the image lacks its volume id"
isoinfo -J -f -i "$work/home/out.iso" | grep -q '/docs/Long report.txt' || fail "the image lacks a file"
# The virtual recorder is found in the package's private library folder ...
"${as_user[@]}" qvr devices | grep -q 'Virtual Recorder' || fail "qvr devices finds no virtual recorder"
# ... and its discs live in the user's data folder, never beside the program.
[ -d "$work/home/.local/share/Quorvella/vdrive" ] || fail "no vdrive folder in the user's data folder"
[ ! -e /usr/bin/vdrive ] || fail "the program wrote beside itself"
# F1 opens the user guide from the disk, so it must come with the package.
grep -q "Files that cannot be read" /usr/share/quorvella/guide/index.html || fail "the user guide is not installed"
echo "check-package: $deb installs and runs as the unprivileged user $user"
