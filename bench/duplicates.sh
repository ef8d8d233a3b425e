#!/usr/bin/env bash
# The duplicate finder (scan and search in one process) against jdupes, rdfind, fdupes and
# rmlint on a generated home-like tree of about 100,000 files (bench/DuplicateCorpus.h), once
# with a minimum size of 1 byte and once with the app's 1,000,000, each peer given the same
# minimum. Runs alternate, ours then the peer's, after one warm-up pair; the medians of RUNS
# pairs (default 5) of wall time, CPU time (user + system) and peak memory are printed with the
# median of the pair-by-pair ratios. The sets must be the same as every peer's, file by file
# (hard links to one file count once), or the script fails.
# Targets: wall time at most half the fastest peer's; CPU time at most the bytes the search
# must hash at this machine's SHA-256 speed (openssl speed, one core), plus 25 %.
# Usage: bash bench/duplicates.sh BUILD_DIR   (the helper is BUILD_DIR/bench/duplicates_tree)
set -euo pipefail
build="${1:?build directory}"
helper="$(cd "$build" && pwd)/bench/duplicates_tree"
[ -x "$helper" ] || { echo "duplicates.sh: $helper is missing; build with -DZELVANE_BENCH=ON" >&2; exit 1; }
runs="${RUNS:-5}"
for tool in jdupes rdfind fdupes rmlint openssl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "duplicates.sh: $tool is not installed (./dev setup)" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zelvane-duplicates-XXXXXX")"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
"$helper" make "$tree"
# Let the new files reach the disk, so their allocated sizes are the ones they keep.
sync
cd "$work"

# SHA-256 bytes a second on one core, as OpenSSL measures it (CPU time, 1 MiB blocks).
sha_speeds=()
measure_sha() {
  sha_speeds+=("$(openssl speed -seconds 3 -bytes 1048576 -evp sha256 2>/dev/null |
    awk '$1 == "sha256" { sub(/k$/, "", $2); printf "%.0f\n", $2 * 1000 }')")
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a tool: its standard output into $2, its errors into $work/errors.txt, and
# "wall cpu peak_kb" appended to $1.
run() { # figures_file out_file command...
  local figures="$1" out="$2"; shift 2
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$out" 2>"$work/errors.txt" || true
  # The last line: a failing command puts a line of its own before the figures.
  tail -n 1 "$work/time.txt" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' >>"$figures"
}

# The peers' commands for a minimum size, each writing its sets where `sets` expects them.
peer_command() { # peer minimum
  case "$1" in
    jdupes) if [ "$2" -gt 1 ]; then echo "jdupes -r -q -X size+=:$2 $tree"; else echo "jdupes -r -q $tree"; fi ;;
    fdupes) echo "fdupes -r -n -q -G $2 $tree" ;;
    rdfind) echo "rdfind -dryrun true -minsize $2 -outputname $work/rdfind.txt $tree" ;;
    rmlint) echo "rmlint -T df -o json:$work/rmlint.json -s $2 $tree" ;;
  esac
}
peer_sets() { # peer stdout_file
  case "$1" in
    jdupes | fdupes) "$helper" sets lists "$2" ;;
    rdfind) "$helper" sets rdfind "$work/rdfind.txt" ;;
    rmlint) "$helper" sets rmlint "$work/rmlint.json" ;;
  esac
}

failed=0
table="$work/table.txt"
: >"$table"
for minimum in 1 1000000; do
  measure_sha
  must=$("$helper" must-hash "$tree" "$minimum" 2>/dev/null)
  ours="$work/ours-$minimum.txt"
  : >"$ours"
  "$helper" find "$tree" "$minimum" >"$work/zelvane.out" 2>/dev/null
  "$helper" sets lists "$work/zelvane.out" >"$work/zelvane.sets"
  echo "minimum $minimum bytes: $(wc -l <"$work/zelvane.sets") sets; $must bytes to hash" >&2
  fastest=""
  for peer in jdupes rdfind fdupes rmlint; do
    # shellcheck disable=SC2207
    command=($(peer_command "$peer" "$minimum"))
    theirs="$work/$peer-$minimum.txt" pair_ours="$work/pair-$peer-$minimum.txt"
    : >"$theirs"
    : >"$pair_ours"
    run /dev/null "$work/zelvane.out" "$helper" find "$tree" "$minimum" # warm-up pair
    run /dev/null "$work/$peer.out" "${command[@]}"
    for _ in $(seq "$runs"); do
      run "$pair_ours" "$work/zelvane.out" "$helper" find "$tree" "$minimum"
      sed -n 's/.*search cpu \([0-9.]*\) s.*/\1/p' "$work/errors.txt" >>"$work/search-$minimum.txt"
      run "$theirs" "$work/$peer.out" "${command[@]}"
    done
    cat "$pair_ours" >>"$ours"
    if peer_sets "$peer" "$work/$peer.out" >"$work/$peer.sets" && cmp -s "$work/zelvane.sets" "$work/$peer.sets"; then
      agree="same sets"
    else
      agree="SETS DIFFER"
      failed=1
      echo "sets differ from $peer's (< ours, > theirs):" >&2
      diff "$work/zelvane.sets" "$work/$peer.sets" | head -10 >&2 || true
    fi
    # Medians of the peer's figures, and of our figure over theirs pair by pair.
    read -r wall cpu peak < <(for column in 1 2 3; do awk -v c="$column" '{ print $c }' "$theirs" | median; done | xargs)
    read -r rwall rcpu rpeak < <(for column in 1 2 3; do
      paste -d' ' "$pair_ours" "$theirs" | awk -v c="$column" '{ print $c / $(c + 3) }' | median
    done | xargs)
    printf '%-9s %-8s %8.2f %8.2f %8.0f   %6.2f %6.2f %6.2f   %s\n' "$minimum" "$peer" "$wall" "$cpu" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$rwall" "$rcpu" "$rpeak" "$agree" >>"$table"
    if [ -z "$fastest" ] || awk -v a="$wall" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then fastest="$wall"; fi
  done
  read -r wall cpu peak < <(for column in 1 2 3; do awk -v c="$column" '{ print $c }' "$ours" | median; done | xargs)
  search=$(median <"$work/search-$minimum.txt")
  printf '%-9s %-8s %8.2f %8.2f %8.0f   (the search alone, without the scan: %.2f s CPU)\n' "$minimum" zelvane \
    "$wall" "$cpu" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$search" >>"$table"
  measure_sha
  sha=$(printf '%s\n' "${sha_speeds[@]}" | median)
  budget=$(awk -v m="$must" -v s="$sha" 'BEGIN { printf "%.2f", m / s * 1.25 }')
  awk -v w="$wall" -v f="$fastest" -v c="$cpu" -v s="$search" -v b="$budget" -v m="$minimum" 'BEGIN {
    printf "# minimum %s: wall %.2f s against half the fastest peer %.2f s: %s; CPU %.2f s (search alone %.2f s) against %.2f s: %s (search alone: %s)\n",
      m, w, f / 2, (w <= f / 2 ? "met" : "NOT met"), c, s, b, (c <= b ? "met" : "NOT met"), (s <= b ? "met" : "NOT met") }' >>"$table"
done

{
  echo "duplicate finder against its peers, $(nproc) cores, medians of $runs alternating pairs"
  echo "SHA-256 on one core (openssl speed, median): $(printf '%s\n' "${sha_speeds[@]}" | median | awk '{ printf "%.1f MB/s", $1 / 1e6 }')"
  printf '%-9s %-8s %8s %8s %8s   %6s %6s %6s\n' minimum tool "wall s" "cpu s" "peak MB" "wall×" "cpu×" "mem×"
  cat "$table"
  echo "(× columns: zelvane's figure over the peer's, median of the pairs)"
} >&2
exit "$failed"
