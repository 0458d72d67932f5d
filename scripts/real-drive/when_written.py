"""Waits, polling tightly, until FILE (a disc's backing file, seen through the
share) holds at least BYTES, then acts as another program would while qvr
burns: "exclusive NODE" tries an O_EXCL open of the drive and prints EBUSY or
"opened"; "eject SG_NODE" opens the tray with START STOP UNIT. Touches READY
once it polls, so the burn starts after the watcher does."""
import errno
import os
import subprocess
import sys
import time

ready, path, wanted, action, node = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
open(ready, "w").close()
deadline = time.monotonic() + 300
while time.monotonic() < deadline:
    try:
        if os.stat(path).st_size >= wanted:
            break
    except FileNotFoundError:
        pass
    time.sleep(0.002)
else:
    print("timeout")
    sys.exit(1)
if action == "exclusive":
    try:
        os.open(node, os.O_RDONLY | os.O_NONBLOCK | os.O_EXCL)
        print("opened")
    except OSError as e:
        print(errno.errorcode[e.errno])
else:
    subprocess.run(["sg_raw", node, "1b", "00", "00", "00", "02", "00"], capture_output=True)
    print("tray opened at %d bytes" % os.stat(path).st_size)
