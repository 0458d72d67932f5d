#!/usr/bin/env python3
"""Every benchmark of the program against its yardstick, in one run.

Each comparison times whole processes (start-up included) of two commands,
A and B, repetitions interleaved (A B, then B A, ...) with the same start
each time (caches warmed, written data flushed to disk first), and prints
the median, minimum and maximum wall time and peak memory of each side and
the ratio of the medians A/B beside its target.

  bench/run_all.py [--quick] [--build DIR] [--work DIR] [--reps N] [--only NAME,...]

--quick uses smaller trees and images and three repetitions (a few minutes);
the full run (about fifteen minutes) uses the sizes of the targets.
Comparisons: burn-image, burn, verify-small, verify-large, replace,
window-small, window-large, build-memory, build-300k, decode. Peer
comparisons of image building with xorriso are in image_bench.sh.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MiB = 1 << 20


def log(text):
    print(text, file=sys.stderr, flush=True)


class Timed:
    def __init__(self, seconds, peak_kib, output):
        self.seconds, self.peak_kib, self.output = seconds, peak_kib, output


def run(cmd, env, check=True):
    """Runs cmd as one process; its wall time, peak resident memory and output.

    The peak comes from /usr/bin/time, a small process of its own: a child of
    this script would count the script's own memory at its exec."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd, env=env, stdout=out,
                              stderr=subprocess.STDOUT)
        seconds = time.perf_counter() - start
        out.seek(0)
        text = out.read().decode(errors="replace")
        lines = peak.read().split()
    if check and proc.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s" % (" ".join(cmd), proc.returncode, text[-2000:]))
    return Timed(seconds, int(lines[-1]) if lines and lines[-1].isdigit() else 0, text)


def sync():
    subprocess.run(["sync"], check=True)


def warm(path):
    """Reads a file or tree so that every variant finds it in the page cache."""
    def read(name):
        with open(name, "rb") as f:
            while f.read(MiB):
                pass
    if os.path.isfile(path):
        read(path)
        return
    for folder, _, files in os.walk(path):
        for name in files:
            read(os.path.join(folder, name))


def stats(values):
    return statistics.median(values), min(values), max(values)


RESULTS = []


def report(name, a_label, a, b_label, b, target, memory=False):
    """Prints one comparison; a and b are lists of Timed (or of seconds)."""
    def secs(xs):
        return [x.seconds if isinstance(x, Timed) else x for x in xs]
    am, amin, amax = stats(secs(a))
    bm, bmin, bmax = stats(secs(b))
    ratio = am / bm if bm > 0 else float("inf")
    verdict = "" if target is None else ("meets <= %.2f" % target if ratio <= target else "MISSES <= %.2f" % target)
    print("%-13s %-26s median %7.3f s (min %7.3f, max %7.3f)" % (name, a_label, am, amin, amax))
    print("%-13s %-26s median %7.3f s (min %7.3f, max %7.3f)" % ("", b_label, bm, bmin, bmax))
    line = "%-13s ratio %.2f %s" % ("", ratio, verdict)
    if memory and a and isinstance(a[0], Timed):
        line += "; peak memory %.0f MiB vs %.0f MiB" % (
            statistics.median(x.peak_kib for x in a) / 1024, statistics.median(x.peak_kib for x in b) / 1024)
    print(line, flush=True)
    RESULTS.append((name, ratio, target))


def interleave(reps, a, b):
    """Runs a() and b() reps times each, alternating which goes first."""
    ra, rb = [], []
    for i in range(reps):
        if i % 2 == 0:
            ra.append(a())
            rb.append(b())
        else:
            rb.append(b())
            ra.append(a())
    return ra, rb


# ---- inputs ----

def small_tree(path, files, seed=4, low=1024, high=16384):
    """files files of low..high random bytes, 75 to a folder."""
    if os.path.isdir(path):
        return path
    rng = random.Random(seed)
    tmp = path + ".part"
    shutil.rmtree(tmp, ignore_errors=True)
    for i in range(files):
        folder = os.path.join(tmp, "folder %04d" % (i // 75))
        if i % 75 == 0:
            os.makedirs(folder)
        with open(os.path.join(folder, "file %02d.dat" % (i % 75)), "wb") as f:
            f.write(rng.randbytes(rng.randint(low, high)))
    os.rename(tmp, path)
    return path


def large_tree(path, each_bytes):
    """Two files of each_bytes random bytes."""
    if os.path.isdir(path):
        return path
    tmp = path + ".part"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    for i in (1, 2):
        with open("/dev/urandom", "rb") as src, open(os.path.join(tmp, "part%d.bin" % i), "wb") as out:
            left = each_bytes
            while left:
                chunk = src.read(min(left, 8 * MiB))
                out.write(chunk)
                left -= len(chunk)
    os.rename(tmp, path)
    return path


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.qvr = os.path.join(self.build, "bin", "qvr")
        self.work = os.path.abspath(args.work)
        self.quick = args.quick
        self.reps = args.reps or (3 if args.quick else 5)
        os.makedirs(self.work, exist_ok=True)
        home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(home, "vdrive"), exist_ok=True)
        with open(os.path.join(home, "vdrive", "drives.ini"), "w") as f:
            f.write("[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n")
        lib = os.path.join(home, "libwnaspi32.so")
        if not os.path.exists(lib):
            os.symlink(os.path.join(self.build, "bin", "libwnaspi32.so"), lib)
        self.env = dict(os.environ, QUORVELLA_HOME=home, QVR_VDRIVE_TIME_SCALE="0",
                        QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
        self.env.pop("QVR_WAIT_SCALE", None)  # the drive waits as users get them
        files, each = (5000, 128) if self.quick else (30000, 1024)
        self.small = small_tree(os.path.join(self.work, "small-%d" % files), files)
        self.large = large_tree(os.path.join(self.work, "large-2x%dMiB" % each), each * MiB)
        self.image = os.path.join(self.work, "large-2x%dMiB.iso" % each)
        if not os.path.exists(self.image):
            run([self.qvr, "build-iso", "--quiet", "-o", self.image, self.large], self.env)

    def out(self, name):
        return os.path.join(self.work, name)

    def rm(self, *names):
        for n in names:
            if os.path.exists(self.out(n)):
                os.remove(self.out(n))

    def insert(self, medium):
        run([self.qvr, "vdrive", "insert", "0", medium], self.env)

    def eject(self):
        run([self.qvr, "vdrive", "eject", "0"], self.env, check=False)

    def on_disc(self, cmd):
        """cmd timed with a fresh BD-RE in the virtual recorder."""
        self.insert("bd-re")
        sync()
        t = run(cmd, self.env)
        self.eject()
        return t

    def to_file(self, name, cmd):
        """cmd timed writing the file name (absent before, removed after)."""
        self.rm(name)
        sync()
        t = run(cmd, self.env)
        self.rm(name)
        return t

    # ---- comparisons ----

    def burn_image(self):
        warm(self.image)
        a, b = interleave(self.reps, lambda: self.on_disc([self.qvr, "burn-image", self.image]),
                          lambda: self.to_file("cat.out", ["sh", "-c", 'cat "$0" > "$1"', self.image,
                                                           self.out("cat.out")]))
        report("burn-image", "qvr burn-image (BD-RE)", a, "cat of the image", b, 2.0)

    def burn(self):
        warm(self.small)
        a, b = interleave(self.reps, lambda: self.on_disc([self.qvr, "burn", self.small]),
                          lambda: self.to_file("build.iso", [self.qvr, "build-iso", "--quiet", "-o",
                                                             self.out("build.iso"), self.small]))
        report("burn", "qvr burn (small files)", a, "qvr build-iso, same tree", b, 1.5)

    def verify(self, name, tree):
        """--verify's own time (as qvr burn reports it) against md5sum of the image."""
        warm(tree)
        image = self.out("verify.iso")
        run([self.qvr, "build-iso", "--quiet", "-o", image, tree], self.env)
        warm(image)

        def ours():
            t = self.on_disc([self.qvr, "burn", "--verify", tree])
            for line in t.output.splitlines():
                if line.startswith("Verification read "):
                    return float(line.split(" in ")[1].split()[0])
            raise RuntimeError("no verification time in:\n" + t.output[-1000:])

        def md5():
            return run(["md5sum", image], self.env)
        a, b = interleave(self.reps, ours, md5)
        os.remove(image)
        report(name, "--verify's extra time", a, "md5sum of the image", b, 1.5)

    def replace(self):
        warm(self.large)
        target = self.out("replace.iso")
        build = [self.qvr, "build-iso", "--quiet", "-o"]

        def replacing():
            if not os.path.exists(target):
                run(build + [target, self.large], self.env)
            sync()
            return run(build + [target, self.large], self.env)

        def fresh():
            if not os.path.exists(target):
                run(build + [target, self.large], self.env)
            return self.to_file("fresh.iso", build + [self.out("fresh.iso"), self.large])
        a, b = interleave(self.reps, replacing, fresh)
        os.remove(target)
        report("replace", "build-iso over an image", a, "build-iso to a new name", b, 1.1)

    def window(self, name, tree):
        bench = os.path.join(self.build, "bin", "qvr_data_burn_bench")
        if not os.path.exists(bench):
            log("%s: %s not built, skipped" % (name, bench))
            return
        warm(tree)

        def gui():
            self.eject()
            sync()
            # The bench program inserts its own disc (a fresh BD-RE) and answers every question.
            return run([bench, tree, "--medium", "bd-re"], self.env)

        def cli():
            return self.on_disc([self.qvr, "burn", tree])
        a, b = interleave(self.reps, gui, cli)
        report(name, "desktop program's burn", a, "qvr burn", b, 1.05, memory=True)
        gaps = [int(line.split()[1]) for t in a for line in t.output.splitlines() if line.startswith("ui_max_gap_ms ")]
        if gaps:
            print("%-13s largest stall of the window's thread: %d ms" % ("", max(gaps)), flush=True)

    def peers(self, tree, reps):
        """qvr build-iso against genisoimage on tree, output removed after each."""
        out = self.out("mem.iso")
        return interleave(reps, lambda: self.to_file("mem.iso", [self.qvr, "build-iso", "--quiet", "-o", out, tree]),
                          lambda: self.to_file("mem.iso", ["genisoimage", "-quiet", "-J", "-joliet-long", "-D", "-o",
                                                           out, tree]))

    def build_memory(self):
        if not shutil.which("genisoimage"):
            log("build-memory: genisoimage missing, skipped")
            return
        warm(self.small)
        a, b = self.peers(self.small, self.reps)
        report("build-memory", "qvr build-iso", a, "genisoimage", b, None, memory=True)
        peak = statistics.median(x.peak_kib for x in a) / 1024
        print("%-13s qvr build-iso peak %.0f MiB; target <= cache 32 MiB + 40 MiB = 72 MiB: %s"
              % ("", peak, "meets" if peak <= 72 else "MISSES"), flush=True)

    def build_300k(self):
        if self.quick or not shutil.which("genisoimage"):
            log("build-300k: full run with genisoimage only")
            return
        tree = small_tree(os.path.join(self.work, "tiny300k"), 300000, seed=7, low=0, high=200)
        warm(tree)
        a, b = self.peers(tree, min(self.reps, 3))
        report("build-300k", "qvr build-iso", a, "genisoimage", b, None, memory=True)
        pa = statistics.median(x.peak_kib for x in a)
        pb = statistics.median(x.peak_kib for x in b)
        print("%-13s peak memory ratio %.2f (target <= 1.00): %s" % ("", pa / pb, "meets" if pa <= pb else "MISSES"),
              flush=True)

    def decode(self):
        bench = os.path.join(self.build, "bin", "qvr_decode_bench")
        if not os.path.exists(bench) or not shutil.which("ffmpeg"):
            log("decode: needs qvr_decode_bench and ffmpeg, skipped")
            return
        # MP3, FLAC and Ogg Vorbis tracks of a tone over pink noise (3 minutes
        # each; 6 tracks in the quick run, 20 in the full one).
        src = os.path.join(self.work, "decode")
        os.makedirs(src, exist_ok=True)
        codecs = [("mp3", ["-c:a", "libmp3lame", "-b:a", "192k"]), ("flac", ["-c:a", "flac"]),
                  ("ogg", ["-c:a", "libvorbis", "-q:a", "5"])]
        tracks = []
        for i in range(6 if self.quick else 20):
            ext, codec = codecs[i % 3]
            path = os.path.join(src, "track%02d.%s" % (i, ext))
            if not os.path.exists(path):
                signal = ("sine=f=%d:d=180:r=44100[a];anoisesrc=c=pink:a=0.1:d=180:r=44100[n];"
                          "[a][n]amix=inputs=2,aformat=channel_layouts=stereo" % (200 + 10 * i))
                subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-filter_complex", signal] + codec
                               + [path], check=True)
            tracks.append(path)
        out = os.path.join(self.work, "decode-out")
        os.makedirs(out, exist_ok=True)
        ref = os.path.join(out, "ref.wav")
        script = "; ".join('ffmpeg -nostdin -loglevel error -y -i "%s" -ar 44100 -ac 2 -c:a pcm_s16le "%s"' % (t, ref)
                           for t in tracks)

        def ffmpeg():
            return run(["sh", "-c", script], self.env)
        for threads in (1, os.cpu_count() or 1):
            a, b = interleave(self.reps, lambda: run([bench, str(threads), out] + tracks, self.env), ffmpeg)
            report("decode-%d" % threads, "qvr decoder, %d thread(s)" % threads, a, "ffmpeg, file after file", b,
                   1.0 if threads == 1 else 0.6)
        if os.path.exists(ref):
            os.remove(ref)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--work", default=os.path.join(os.environ.get("TMPDIR", "/tmp"), "qvr-bench"))
    parser.add_argument("--reps", type=int, default=0)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    bench = Bench(args)
    comparisons = {
        "burn-image": bench.burn_image,
        "burn": bench.burn,
        "verify-small": lambda: bench.verify("verify-small", bench.small),
        "verify-large": lambda: bench.verify("verify-large", bench.large),
        "replace": bench.replace,
        "window-small": lambda: bench.window("window-small", bench.small),
        "window-large": lambda: bench.window("window-large", bench.large),
        "build-memory": bench.build_memory,
        "build-300k": bench.build_300k,
        "decode": bench.decode,
    }
    chosen = [n for n in args.only.split(",") if n] or list(comparisons)
    load = os.getloadavg()
    print("load average before: %.2f %.2f %.2f; %d repetitions each; %s run"
          % (load[0], load[1], load[2], bench.reps, "quick" if args.quick else "full"), flush=True)
    for name in chosen:
        comparisons[name]()
    load = os.getloadavg()
    print("load average after: %.2f %.2f %.2f" % load)
    missed = [name for name, ratio, target in RESULTS if target is not None and ratio > target]
    print("targets missed: " + (", ".join(missed) if missed else "none"))


if __name__ == "__main__":
    main()
