"""The host's check of the discs the guest burned: each backing file is read
with pycdlib (Rock Ridge names) and extracted with xorriso, and both must give
the source tree back, every name and every byte. Prints PASS/FAIL lines."""
import filecmp
import io
import os
import subprocess
import sys
import tempfile

import pycdlib

share = sys.argv[1]
with open(os.path.join(share, "discs-to-check")) as listed:
    discs = [line.split() for line in listed if line.strip()]


def source_files(top, prefix=""):
    found = {prefix: None} if prefix else {}
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        rel = prefix + ("" if rel == "." else rel + "/")
        for d in dirs:
            found[rel + d + "/"] = None
        for f in files:
            found[rel + f] = os.path.join(folder, f)
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_pycdlib(image, top):
    iso = pycdlib.PyCdlib()
    iso.open(image)
    try:
        if not iso.has_rock_ridge():
            return "no Rock Ridge"
        seen = {}
        for folder, dirs, files in iso.walk(rr_path="/"):
            rel = folder.lstrip("/")
            rel = rel + "/" if rel else ""
            for d in dirs:
                seen[rel + d + "/"] = None
            for f in files:
                out = io.BytesIO()
                iso.get_file_from_iso_fp(out, rr_path="/" + rel + f)
                seen[rel + f] = out.getvalue()
        expected = source_files(top, os.path.basename(top) + "/")
        if set(seen) != set(expected):
            return "names differ: missing %s, extra %s" % (
                sorted(set(expected) - set(seen)), sorted(set(seen) - set(expected)))
        for name, path in expected.items():
            if path and seen[name] != read(path):
                return "content of %s differs" % name
        return None
    finally:
        iso.close()


def check_xorriso(image, top):
    with tempfile.TemporaryDirectory() as out:
        target = os.path.join(out, "x")
        run = subprocess.run(["xorriso", "-abort_on", "FAILURE", "-osirrox", "on", "-indev", image,
                              "-extract", "/", target], capture_output=True, text=True)
        if run.returncode != 0:
            return "xorriso failed: " + run.stderr[-500:]
        expected = source_files(top, os.path.basename(top) + "/")
        if set(source_files(target)) != set(expected):
            return "names differ: %s" % sorted(set(source_files(target)) ^ set(expected))
        for name, path in expected.items():
            if path and not filecmp.cmp(path, os.path.join(target, name), shallow=False):
                return "content of %s differs" % name
        return None


for disc, tree in discs:
    image = os.path.join(share, "discs", disc)
    for reader, check in (("pycdlib", check_pycdlib), ("xorriso", check_xorriso)):
        name = "host-%s-%s-matches-%s" % (reader, disc, tree)
        try:
            problem = check(image, os.path.join(share, tree))
        except Exception as e:  # a damaged disc is a failed check, not a crash
            problem = "%s: %s" % (type(e).__name__, e)
        print("PASS " + name if problem is None else "FAIL %s: %s" % (name, problem))
