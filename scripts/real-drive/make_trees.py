"""Makes the source trees the guest burns: `src`, small files whose names a
disc format or a reader could mangle, and `big`, enough data that a burn
lasts a while (to be held and interrupted)."""
import os
import random
import sys

share = sys.argv[1]
src = os.path.join(share, "src")
awkward = [
    "what?.txt", "a b:c.txt", "star*.txt", "back\\slash.txt", "semi;colon;1.txt",
    "Ünïcödé ✓ naïve.txt", "x" * 96 + ".txt", "upper.txt",
    "trailing dot.", "-dash", "#hash %percent &amp.txt", "quote's \"dq\".txt", "tab\tin name",
    "dir with spaces/deeper/deepest/file.bin", "Photo 2020-01-01.jpg", "Photo 2020-01-02.jpg",
]
rng = random.Random(23)
for number, name in enumerate(awkward):
    path = os.path.join(src, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(rng.randbytes(number * 997))  # the first one is empty
os.makedirs(os.path.join(src, "empty folder"))

big = os.path.join(share, "big")
os.makedirs(big)
for number in range(3):
    with open(os.path.join(big, f"part{number}.bin"), "wb") as f:
        f.write(rng.randbytes(8 << 20))
