#!/usr/bin/env bash
# Scan + find on one generated tree against jdupes, rdfind, fdupes and rmlint, warm cache:
# each tool runs once to warm up, then its best of three runs counts. Checks that our sets
# agree with jdupes' once hard links are set aside, and prints the time ratios.
# Usage: bash bench/duplicates.sh BUILD_DIR   (the helper is BUILD_DIR/bench/duplicates_tree)
set -euo pipefail
build="${1:?build directory}"
helper="$(cd "$build" && pwd)/bench/duplicates_tree"
[ -x "$helper" ] || { echo "duplicates.sh: $helper is missing; build with -DZELVANE_BENCH=ON" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/zelvane-duplicates-XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree" "$work/out"
"$helper" make "$tree"
# Let the new files reach the disk, so their allocated sizes are the ones they keep.
sync

# Seconds of one run, the tool's standard output into $2.
run_once() { # out_file command...
  local out="$1"; shift
  local start end
  start=$(date +%s.%N)
  (cd "$work/out" && "$@" >"$out" 2>/dev/null) || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

best_of_three() { # label out_file command...
  local label="$1" out="$2"; shift 2
  run_once "$out" "$@" >/dev/null # warm-up
  local best="" t
  for _ in 1 2 3; do
    t=$(run_once "$out" "$@")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best="$t"; fi
  done
  printf '%-8s %8.3f s\n' "$label" "$best" >&2
  echo "$best"
}

for peer in jdupes rdfind fdupes rmlint; do
  command -v "$peer" >/dev/null || { echo "duplicates.sh: $peer is not installed (./dev setup)" >&2; exit 1; }
done

ours=$(best_of_three zelvane "$work/zelvane.txt" "$helper" find "$tree")
jd=$(best_of_three jdupes "$work/jdupes.txt" jdupes -r "$tree")
rd=$(best_of_three rdfind "$work/rdfind.txt" rdfind -dryrun true "$tree")
fd=$(best_of_three fdupes "$work/fdupes.txt" fdupes -r "$tree")
rm_=$(best_of_three rmlint "$work/rmlint.txt" rmlint -T df -o json:"$work/out/rmlint.json" "$tree")

"$helper" identify "$work/zelvane.txt" >"$work/zelvane.sets"
"$helper" identify "$work/jdupes.txt" >"$work/jdupes.sets"
if diff -q "$work/zelvane.sets" "$work/jdupes.sets" >/dev/null; then
  echo "sets agree with jdupes: $(wc -l <"$work/zelvane.sets") sets" >&2
else
  echo "sets differ from jdupes:" >&2
  diff "$work/zelvane.sets" "$work/jdupes.sets" | head -20 >&2 || true
  echo "the files of those sets (allocated blocks, length, path):" >&2
  for inode in $( (diff "$work/zelvane.sets" "$work/jdupes.sets" || true) | grep '^[<>]' | tr ' ' '\n' | grep : | cut -d: -f2 | head -20); do
    find "$tree" -inum "$inode" -exec stat -c '%b %s %n' {} + >&2
  done
  exit 1
fi

fastest=$(printf '%s\n' "$jd" "$rd" "$fd" "$rm_" | sort -g | head -1)
for pair in "jdupes $jd" "rdfind $rd" "fdupes $fd" "rmlint $rm_"; do
  set -- $pair
  awk -v a="$ours" -v b="$2" -v n="$1" 'BEGIN { printf "zelvane / %-7s %.2f\n", n, a / b }' >&2
done
if awk -v a="$ours" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
  echo "faster than the fastest peer" >&2
else
  echo "NOT faster than the fastest peer ($fastest s)" >&2
fi
