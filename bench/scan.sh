#!/usr/bin/env bash
# Times "zelvane --scan" against gdu, ncdu and du on a large synthetic tree and on /usr, warm
# cache, and checks that its total is du's less the folders' own blocks.
# Usage: bash bench/scan.sh BUILD_DIR   (the synthetic tree is built once, then reused)
set -euo pipefail
build="$(cd "${1:?usage: scan.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tree="${ZELVANE_SCAN_TREE:-/var/tmp/zelvane-scan-tree}"
rounds="${ZELVANE_SCAN_ROUNDS:-5}"

if [ "$(cat "$tree/.complete" 2>/dev/null)" != "1" ]; then
  echo "Building the synthetic tree in $tree (once; about half a minute and 5 GB)..."
  rm -rf "$tree"
  python3 "$here/make-scan-tree.py" "$tree"
fi

exec python3 - "$build" "$rounds" "$tree" /usr <<'PY'
import json, os, statistics, subprocess, sys, tempfile

build, rounds, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
zelvane = os.path.join(build, "zelvane")
scanner_bench = os.path.join(build, "bench", "DiskScannerBench")


def peers(tree):
    return {
        "zelvane --scan": [zelvane, "--scan", tree],
        "gdu -n -p -c": ["gdu", "-n", "-p", "-c", tree],
        "ncdu -o /dev/null -x": ["ncdu", "-o", "/dev/null", "-x", tree],
        "du -sx": ["du", "-sx", tree],
    }


def timed(command):
    with tempfile.NamedTemporaryFile("r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", out.name, *command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall, user, system, peak_kb = out.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kb) * 1024


def expected_total(tree):
    du = int(subprocess.run(["du", "-sxB1", tree], capture_output=True, text=True, check=True).stdout.split()[0])
    blocks = subprocess.run(["find", tree, "-xdev", "-type", "d", "-printf", "%b\\n"],
                            capture_output=True, text=True, check=True).stdout.split()
    return du - sum(int(b) for b in blocks) * 512


def scanner_figures(tree):
    if not os.access(scanner_bench, os.X_OK):
        return None, None
    result = subprocess.run([scanner_bench, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                            capture_output=True, text=True, env={**os.environ, "ZELVANE_BENCH_TREE": tree})
    row = json.loads(result.stdout)["benchmarks"][0]
    return int(row["total_bytes"]), row["entries_per_second"]


for tree in trees:
    commands = peers(tree)
    subprocess.run(["du", "-sx", tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # warm the cache
    runs = {name: [] for name in commands}
    for _ in range(rounds):  # interleaved, so a busy moment weighs on every tool alike
        for name, command in commands.items():
            runs[name].append(timed(command))
    figures = {name: tuple(statistics.median(r[i] for r in samples) for i in range(3))
               for name, samples in runs.items()}
    ours = figures["zelvane --scan"]
    total, rate = scanner_figures(tree)
    expected = expected_total(tree)

    print(f"\n{tree}: median of {rounds} warm runs")
    print(f"  {'tool':22} {'wall s':>8} {'cpu s':>8} {'peak MB':>9}   {'ours/peer: wall':>15} {'cpu':>6} {'memory':>7}")
    for name, (wall, cpu, peak) in figures.items():
        ratios = "" if name.startswith("zelvane") else \
            f"   {ours[0] / wall:15.2f} {ours[1] / cpu:6.2f} {ours[2] / peak:7.2f}"
        print(f"  {name:22} {wall:8.2f} {cpu:8.2f} {peak / 1e6:9.1f}{ratios}")
    if rate:
        print(f"  scanner alone: {rate / 1e6:.2f} million entries a second")
    gdu = figures["gdu -n -p -c"]
    checks = [
        ("wall time at most 0.5 x gdu", ours[0] <= 0.5 * gdu[0]),
        ("peak memory at most 0.25 x gdu", ours[2] <= 0.25 * gdu[2]),
        (f"total {total} bytes = du less folders {expected}", total == expected),
    ]
    for text, ok in checks:
        print(f"  {'met ' if ok else 'MISS'}  {text}")
PY
