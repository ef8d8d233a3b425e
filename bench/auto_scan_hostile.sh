#!/usr/bin/env bash
# What "--auto-scan" of a small folder costs when the files it reads first are hostile: a
# settings file of 30 MB, and a history of 60 snapshot-shaped files for the folder, once of
# 11.8 MB each (what a foreign writer may leave) and once each just under the size the reader
# still takes (the most a reader must read). Each case runs RUNS times (default 5), alternating
# builds when two are given, under /usr/bin/time; prints the median wall seconds and peak memory.
# The goals: the 30 MB settings file within 1 s and 100 MB; 60 hostile history files within 2 s
# and 200 MB.
# The same files can be given to bench/auto_scan_files, which does the run's own file work
# without the scan and the program's start.
# Usage: bash bench/auto_scan_hostile.sh BUILD_DIR [OTHER_BUILD_DIR]
#   (FIXTURES=DIR keeps the made files in DIR, and uses them when already there; LIMIT, default
#   524288, the reader's size limit in bytes, for the second history case)
set -euo pipefail
builds=("$(cd "${1:?usage: auto_scan_hostile.sh BUILD_DIR [OTHER_BUILD_DIR]}" && pwd)")
[ -n "${2:-}" ] && builds+=("$(cd "$2" && pwd)")
runs="${RUNS:-5}"
limit="${LIMIT:-524288}"
if [ -n "${FIXTURES:-}" ]; then
  work="$FIXTURES"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/zelvane-hostile-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi

tree="$work/tree"
if [ ! -f "$work/made" ]; then
  mkdir -p "$tree/folder" "$work/home/.config/Ombrell" "$work/plain/.config/Ombrell"
  head -c 100000 /dev/zero >"$tree/folder/file"
  printf '[General]\nalertLowSpace=false\n' >"$work/plain/.config/Ombrell/Zelvane.conf"
  python3 - "$work" "$tree" "$limit" <<'EOF'
import hashlib, json, os, sys
work, tree, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
# A settings file of 30 MB: a long run of keys of no one, as a damaged or hostile file may be.
with open(f"{work}/home/.config/Ombrell/Zelvane.conf", "w") as out:
    out.write("[General]\nalertLowSpace=false\n")
    line = 0
    while out.tell() < 30_000_000:
        out.write(f"key{line}=a value that is long enough to be read {line}\n")
        line += 1
folder = hashlib.sha256(tree.encode()).hexdigest()[:16]
def snapshot(size):
    # As many entries as the length asked holds, then spaces up to it.
    each = len(json.dumps({f"{tree}/folder/deep/down/item-000000000": 25_000_000}, separators=(",", ":"))) - 1
    entries = {f"{tree}/folder/deep/down/item-{i:09d}": 25_000_000 for i in range(max(0, (size - len(tree) - 200) // each))}
    text = json.dumps({"date": 0, "sourcePath": tree, "scannedBytes": 100000, "entries": entries}, separators=(",", ":"))
    return text[:-1] + " " * max(0, size - len(text)) + "}"
for case, size in (("large", 11_800_000), ("limit", limit - 16)):
    os.makedirs(f"{work}/history-{case}/{folder}", exist_ok=True)
    text = snapshot(size)
    for n in range(60):
        # Names that are not their dates: the trimming never removes them, so every run meets
        # the same 60 files.
        with open(f"{work}/history-{case}/{folder}/hostile-{n:02d}.json", "w") as out:
            out.write(text.replace('"date":0,', f'"date":{1000 * (n + 1)},', 1))
EOF
  touch "$work/made"
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # case home history
  local name="$1" home="$2" history="$3"
  for build in "${builds[@]}"; do : >"$work/times-$name-$(basename "$build")"; done
  for ((run = 0; run < runs; run++)); do
    for build in "${builds[@]}"; do
      HOME="$home" XDG_CONFIG_HOME="$home/.config" ZELVANE_HISTORY_DIR="$history" \
        /usr/bin/time -f '%e %M' -o "$work/one" "$build/zelvane" --auto-scan "$tree" >/dev/null 2>&1 || true
      cat "$work/one" >>"$work/times-$name-$(basename "$build")"
    done
  done
  for build in "${builds[@]}"; do
    local file="$work/times-$name-$(basename "$build")"
    printf '%-16s %-40s %6.2f s %8.1f MB\n' "$name" "$build" "$(cut -d' ' -f1 "$file" | median)" \
      "$(cut -d' ' -f2 "$file" | median | awk '{ print $1 / 1024 }')"
  done
}

measure settings-30MB "$work/home" "$work/history-none"
measure history-11.8MB "$work/plain" "$work/history-large"
measure history-limit "$work/plain" "$work/history-limit"
