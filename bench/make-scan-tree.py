#!/usr/bin/env python3
"""Builds the scanner benchmark's synthetic tree: about 1,000,000 files and 85,000 folders of
mixed depths, 2 % of the files hard-linked into a second folder, and one skewed branch that
holds half of the files fifteen levels down. Deterministic: the same seed gives the same tree."""
import os
import random
import sys

VERSION = "1"


def size_for(rng):
    roll = rng.random()
    if roll < 0.50:
        return 0
    if roll < 0.95:
        return rng.randint(1, 4096)
    if roll < 0.995:
        return rng.randint(4097, 32768)
    if roll < 0.9995:
        return rng.randint(32769, 524288)
    return rng.randint(1_000_000, 3_000_000)


def main(target, files_wanted=1_000_000):
    rng = random.Random(20261216)
    os.makedirs(target, exist_ok=True)
    chunk = b"z" * 3_000_000
    made = 0
    folders = []
    linked = []

    def fill(folder, count):
        nonlocal made
        for i in range(count):
            path = os.path.join(folder, f"f{i:04d}-{rng.randrange(1 << 30):08x}.{rng.choice(EXTENSIONS)}")
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            size = size_for(rng)
            if size:
                os.write(fd, chunk[:size])
            os.close(fd)
            made += 1
            if rng.random() < 0.02:
                linked.append(path)

    # The broad part: a random tree of mixed depth holding half of the files.
    def grow(folder, depth, budget):
        os.makedirs(folder, exist_ok=True)
        folders.append(folder)
        here = min(budget, rng.randint(0, 24))
        fill(folder, here)
        budget -= here
        if budget <= 0:
            return
        fanout = rng.randint(2, 9) if depth < 7 else 1
        shares = [rng.random() for _ in range(fanout)]
        total = sum(shares)
        for n, share in enumerate(shares):
            grow(os.path.join(folder, f"d{depth}-{n}"), depth + 1, int(budget * share / total))

    half = files_wanted // 2
    for top in range(16):
        grow(os.path.join(target, f"top{top:02d}"), 1, half // 16)

    # The skewed branch: a chain fifteen folders deep, then 25,000 folders of 20 files each.
    deep = os.path.join(target, "skewed", *[f"level{n:02d}" for n in range(15)])
    os.makedirs(deep)
    for a in range(250):
        for b in range(100):
            folder = os.path.join(deep, f"group{a:03d}", f"leaf{b:02d}")
            os.makedirs(folder)
            folders.append(folder)
            fill(folder, 20)

    for n, path in enumerate(linked):
        os.link(path, os.path.join(rng.choice(folders), f"link{n:06d}"))
    print(f"made {made} files, {len(folders)} folders, {len(linked)} extra links in {target}")
    with open(os.path.join(target, ".complete"), "w") as marker:
        marker.write(VERSION)


EXTENSIONS = ["txt", "c", "h", "py", "jpg", "png", "mp4", "mp3", "pdf", "zip", "json", "o", "log", "dat"]

if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:3]))
