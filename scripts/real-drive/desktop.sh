# Sourced by guest.sh (its helpers and $results): the desktop program on
# /dev/sr0. It starts with a closed disc in the drive, follows the host taking
# that disc out and putting a blank in (no udev here: its medium watcher
# polls), and burns a folder that a later start hands over with the command
# word B and a list file. Its questions are answered from a scripted
# session's answers file.
gui_run=/tmp/gui
gui_err=$gui_run/stderr
gui_state=$gui_run/session/state.json

# The program with a home, a runtime folder and questions of its own; its
# diagnostics on stderr carry its log lines.
desktop=(env QUORVELLA_HOME="$gui_run/home" XDG_RUNTIME_DIR="$gui_run/runtime" XDG_CONFIG_HOME="$gui_run/config"
  XDG_DATA_HOME="$gui_run/data" QVR_SCRIPTED_SESSION="$gui_run/session" QVR_STARTUP_ANSWERS=ENGLISH,no
  QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qvr.app.info=true LANG=C.UTF-8 "${QUORVELLA:-}")

# Waits at most SECONDS until the program's diagnostics hold a line matching
# PATTERN (grep -E); gives up at once when the program has ended.
desktop_said() {
  local pattern=$1 deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    grep -qE -- "$pattern" "$gui_err" && return 0
    kill -0 "$gui" 2>/dev/null || return 1
    sleep 0.2
  done
  grep -qE -- "$pattern" "$gui_err"
}

# Ends the program with SIGTERM as a session's end would; its exit status,
# or 137 once it has been killed for not ending within 60 s.
desktop_stop() {
  kill -TERM "$gui"
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ] && kill -0 "$gui" 2>/dev/null; do sleep 0.2; done
  kill -0 "$gui" 2>/dev/null && kill -KILL "$gui"
  wait "$gui"
}

if [ -z "${QUORVELLA:-}" ]; then
  echo "SKIP desktop-program: this build has no desktop program" >>"$results"
  return 0
fi
rm -rf "$gui_run"
mkdir -p "$gui_run/home" "$gui_run/session" "$gui_run/runtime"
chmod 0700 "$gui_run/runtime"

scenario_started=$SECONDS
"${desktop[@]}" >"$gui_run/stdout" 2>"$gui_err" &
gui=$!
if ! desktop_said "main window ready" 240; then
  fail desktop-starts "no window within 240 s: $(tail -3 "$gui_err")"
  desktop_stop
  cp "$gui_err" "$RIG_SHARE/desktop.stderr"
  return 0
fi
pass desktop-starts
echo "== the desktop program started in $((SECONDS - scenario_started)) s"
check desktop-finds-the-burner "$(grep 'log:' "$gui_err" | head -5)" desktop_said "log: .*QVRRIG +DVD-BURNER.*/dev/sr0" 5
# The disc is taken out only once the watcher has seen it: a change before its
# first look would go unnoticed, rightly.
check desktop-watches-the-closed-disc "$(grep 'polled' "$gui_err")" \
  desktop_said "medium (change )?polled on /dev/sr0 - DVD ROM, 0 blocks free" 30

host_do offline
check desktop-sees-the-disc-go "$(grep 'medium change' "$gui_err")" \
  desktop_said "medium change polled on /dev/sr0 - no disc" 30
host_do blank desktop.img
check desktop-sees-the-new-blank "$(grep 'medium change' "$gui_err")" \
  desktop_said "medium change polled on /dev/sr0 - DVD \+ R, [1-9][0-9]* blocks free" 30

# The burn's two questions (burn now, close the disc) are answered yes.
printf 'yes\nyes\n' >"$gui_run/session/answers"
echo "$RIG_SHARE/src" >"$gui_run/burn.lst"
out=$("${desktop[@]}" B "$gui_run/burn.lst" 2>&1)
status=$?
echo "$out"
check desktop-takes-the-handed-over-burn "exit $status: $out" [ $status -eq 0 ]
burn_started=$SECONDS
desktop_said "log: (Burn data process done|Unable to burn data|Cancelled before writing|Error \\()" 300
echo "== the handed-over burn took $((SECONDS - burn_started)) s"
check desktop-burns-on-the-new-blank "$(grep 'log:' "$gui_err" | tail -8)" \
  grep -qE "log: Starting data burn on DVD \+ R at" "$gui_err"
check desktop-burn-completes "$(grep 'log:' "$gui_err" | tail -5)" grep -qE "log: Burn data process done$" "$gui_err"
check desktop-list-file-deleted "$gui_run/burn.lst is still there" [ ! -e "$gui_run/burn.lst" ]
asked=$(/usr/bin/python3 -c 'import json,sys; q=json.load(open(sys.argv[1]))["questions"]; print(len(q), q)' "$gui_state")
check desktop-asked-only-burn-and-close "questions: $asked" [ "${asked%% *}" = 2 ]

desktop_stop
status=$?
cp "$gui_err" "$RIG_SHARE/desktop.stderr"  # kept for a look after the run
check desktop-ends-on-sigterm "exit $status: $(tail -3 "$gui_err")" [ $status -eq 0 ]
expect_disc desktop.img src
reload desktop.img
check desktop-disc-reads-back-with-every-name "the mounted disc differs from the source" \
  compare_disc "$RIG_SHARE/src" /tmp/rig-gui
umount /tmp/rig-gui
echo "== the desktop program's part took $((SECONDS - scenario_started)) s"
