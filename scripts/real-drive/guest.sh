# Runs inside the guest (bash from the host's root, the guest's own kernel):
# qvr and the desktop program against /dev/sr0, the emulated burner. Each
# check writes "PASS name" or "FAIL name: why" to $RIG_SHARE/results; the host
# adds its own checks of the backing files afterwards. The host changes discs
# on request (host_do).
set -u
. "$RIG_SHARE/env"
results=$RIG_SHARE/results
log=$RIG_SHARE/guest.log
exec >>"$log" 2>&1
export QUORVELLA_HOME=/tmp/qvr-home PATH=/usr/sbin:/usr/bin:/sbin:/bin
mkdir -p "$QUORVELLA_HOME"

# The guest's log tells when each check ended (seconds since boot).
since_boot() { cut -d' ' -f1 /proc/uptime; }
pass() { echo "PASS $1" >>"$results"; echo "== PASS $1 (at $(since_boot) s)"; }
fail() { echo "FAIL $1: $2" >>"$results"; echo "== FAIL $1 (at $(since_boot) s): $2"; }
# check NAME CONDITION-COMMAND... : passes when the command succeeds.
check() {
  local name=$1 why=$2
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$why"; fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

# Asks the host to do something to the drive and waits until it has.
host_do() {
  echo "$*" >"$RIG_SHARE/request.tmp"
  mv "$RIG_SHARE/request.tmp" "$RIG_SHARE/request"
  local i
  for i in $(seq 600); do
    [ -f "$RIG_SHARE/answer" ] && { rm -f "$RIG_SHARE/answer"; return 0; }
    sleep 0.1
  done
  echo "the host did not answer: $*"
  return 1
}

# Waits until the drive answers TEST UNIT READY with a medium (or gives up).
qvr() { "$QVR" "$@"; }
settle() {
  local i
  for i in $(seq 50); do
    qvr info 2>/dev/null | grep -q "^medium: $1" && return 0
    sleep 0.2
  done
  return 1
}

# The kernel reads a disc's size when it sees a medium change; a burner
# closing a track raises none, so the tray goes out and in, as a user would,
# and the kernel is asked while it is out.
reload() {
  qvr eject >/dev/null
  blockdev --getsize64 /dev/sr0 >/dev/null 2>&1
  qvr load >/dev/null
  settle DVD-ROM && return 0
  echo "the tray did not close on LOAD: the host puts $1 back"
  host_do disc "$1"
  blockdev --getsize64 /dev/sr0 >/dev/null 2>&1
  settle DVD-ROM
}

# Starts another program that acts once the burn has written BYTES to the
# disc; returns when it watches.
watch_burn() {
  rm -f /tmp/watching
  /usr/bin/python3 "$RIG_HERE/when_written.py" /tmp/watching "$RIG_SHARE/discs/$1" "$2" "$3" "$4" &
  local i
  for i in $(seq 300); do [ -f /tmp/watching ] && return 0; sleep 0.1; done
}

# The host checks these backing files against these trees afterwards.
expect_disc() { echo "$1 $2" >>"$RIG_SHARE/discs-to-check"; }

# Mounts the disc through the guest kernel's isofs and compares every name
# and every byte with the source tree.
compare_disc() {
  local source=$1 point=$2
  mkdir -p "$point"
  mount -t iso9660 -o ro /dev/sr0 "$point" || return 1
  local ok=0
  local burned=$point/$(basename "$source")  # the folder itself is on the disc
  diff -r --no-dereference "$source" "$burned" || ok=1
  diff <(cd "$source" && find . | sort) <(cd "$burned" && find . | sort) || ok=1
  return $ok
}

echo "== guest $(uname -r), booted in $(since_boot) s"

# ---- 1: the drive is found and described; an ordinary user hears why not ----
out=$(qvr devices 2>&1)
echo "$out"
check devices-lists-the-burner "qvr devices: $out" contains "$out" "/dev/sr0 [recorder]"
out=$(qvr info 2>&1)
echo "$out"
check info-describes-the-blank "qvr info: $out" contains "$out" "medium: DVD+R"
check info-says-blank "qvr info: $out" contains "$out" "state: blank"

chgrp cdrom /dev/sr0 /dev/sg0 && chmod 0660 /dev/sr0 /dev/sg0
mkdir -p /tmp/user-home && chmod 0777 /tmp/user-home
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups env QUORVELLA_HOME=/tmp/user-home "$QVR" devices 2>&1)
echo "$out"
check permission-hint-names-group-and-node "as nobody: $out" \
  contains "$out" 'cannot open /dev/sr0: Permission denied; join the group "cdrom"'

# ---- 2: a tree with awkward names, burned through SG_IO, read back whole ----
out=$(qvr burn -d /dev/sr0 --volume-id RIGDISC "$RIG_SHARE/src/" 2>&1)
status=$?
echo "$out"
check burn-awkward-tree "exit $status: $out" [ $status -eq 0 ]
expect_disc first.img src
reload first.img
check burned-disc-reads-back-with-every-name "the mounted disc differs from the source" \
  compare_disc "$RIG_SHARE/src" /tmp/rig-disc

# ---- 3: exclusive access ----
out=$(qvr burn -d /dev/sr0 "$RIG_SHARE/src/" 2>&1)
status=$?
echo "$out"
check mounted-disc-refused-naming-the-mount-point "exit $status: $out" \
  bash -c '[ '$status' -ne 0 ] && grep -qF "is mounted at /tmp/rig-disc" <<<"$0"' "$out"
umount /tmp/rig-disc

host_do blank held.img
settle DVD+R
/usr/bin/python3 -c 'import os,time; os.open("/dev/sr0", os.O_RDONLY|os.O_NONBLOCK|os.O_EXCL); open("/tmp/held","w").close(); time.sleep(600)' &
holder=$!
for i in $(seq 50); do [ -f /tmp/held ] && break; sleep 0.1; done
qvr build-iso -q -o /tmp/small.iso --md5-list /tmp/small.md5 "$RIG_SHARE/src/"
for job in "burn $RIG_SHARE/src/" "burn-image /tmp/small.iso" "erase" "verify --md5-list /tmp/small.md5"; do
  read -ra words <<<"$job"
  out=$(qvr "${words[0]}" -d /dev/sr0 "${words[@]:1}" 2>&1)
  status=$?
  echo "$out"
  check "held-drive-refused-by-${words[0]}-naming-the-node" "exit $status: $out" \
    bash -c '[ '$status' -ne 0 ] && grep -qF "Another program is using /dev/sr0" <<<"$0"' "$out"
done
kill $holder
check held-drive-left-blank "the blank was written: $(stat -c %s "$RIG_SHARE/discs/held.img") bytes" \
  [ "$(stat -c %s "$RIG_SHARE/discs/held.img")" -eq 0 ]

# While qvr burns, it holds the drive: another exclusive open is refused.
host_do blank big.img
settle DVD+R
watch_burn big.img 1048576 exclusive /dev/sr0 >/tmp/held.out
qvr burn -d /dev/sr0 --volume-id BIG "$RIG_SHARE/big/" >/tmp/big.out 2>&1
status=$?
wait
held=$(cat /tmp/held.out)
cat /tmp/big.out
check burning-qvr-holds-the-drive "an exclusive open during the burn gave: $held" [ "$held" = EBUSY ]
check big-burn-completes "exit $status: $(tail -1 /tmp/big.out)" [ $status -eq 0 ]
expect_disc big.img big
reload big.img
check big-disc-reads-back "the mounted disc differs from the source" compare_disc "$RIG_SHARE/big" /tmp/rig-big
umount /tmp/rig-big

# ---- 4: the desktop program follows a medium change and burns what it is handed ----
. "$RIG_HERE/desktop.sh"

# ---- 5: what only a real drive answers ----
host_do offline
out=$(qvr burn -d /dev/sr0 "$RIG_SHARE/src/" 2>&1)
status=$?
echo "$out"
check no-medium-refused "exit $status: $out" bash -c '[ '$status' -eq 1 ] && grep -qF "no disc in the drive" <<<"$0"' "$out"

host_do disc big.img
settle DVD-ROM
before=$(md5sum <"$RIG_SHARE/discs/big.img")
out=$(qvr burn -d /dev/sr0 "$RIG_SHARE/src/" 2>&1)
status=$?
echo "$out"
check closed-disc-refused "exit $status: $out" bash -c '[ '$status' -eq 1 ] && grep -qF "DVD-ROM cannot be written" <<<"$0"' "$out"
check closed-disc-unchanged "the closed disc changed" [ "$(md5sum <"$RIG_SHARE/discs/big.img")" = "$before" ]

# Another program opens the tray (START STOP UNIT through the generic node)
# while qvr burns. This emulation goes on taking WRITE where a real drive
# answers "medium not present", so the outcome is checked against the disc:
# a burn that says it completed must have written the whole tree.
host_do blank torn.img
settle DVD+R
watch_burn torn.img 4194304 eject /dev/sg0
qvr burn -d /dev/sr0 --volume-id TORN "$RIG_SHARE/big/" >/tmp/torn.out 2>&1
status=$?
wait
cat /tmp/torn.out
if [ $status -eq 0 ]; then
  expect_disc torn.img big
  check tray-opened-during-burn-outcome "exit 0 without a whole disc" grep -q "^Burn complete" /tmp/torn.out
else
  check tray-opened-during-burn-outcome "exit $status: $(tail -1 /tmp/torn.out)" grep -q "^Burn failed: " /tmp/torn.out
fi

echo "== guest done after $(since_boot) s"
echo done >"$RIG_SHARE/guest-finished"
