# "--scan-archive" from a shell: it leaves no half-written archive when the disk fills up, so a
# retry works, and it never reads the caller's standard input.
set -uo pipefail
zelvane="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree="$work/tree"
mkdir -p "$tree/some folder"
for i in $(seq 1 60); do printf 'x' > "$tree/some folder/a file with a rather long name $i"; done

# A full disk, played by a file size limit of one kilobyte (the signal it raises is ignored, so
# the write fails the way it fails on a full disk).
err="$( (trap '' XFSZ; ulimit -f 1; "$zelvane" --scan-archive "$tree" "$work/tree.krscan") 2>&1)"; status=$?
[ "$status" -eq 1 ] || fail "full disk: exit status $status"
[ "$err" = "Cannot write the scan archive $work/tree.krscan: File too large" ] || fail "full disk said: $err"
[ ! -e "$work/tree.krscan" ] || fail "the half-written archive was left behind"
"$zelvane" --scan-archive "$tree" "$work/tree.krscan" || fail "the retry exited $?"
[ -s "$work/tree.krscan" ] || fail "the retry wrote no archive"

# Standard input is the caller's: an exhausted pipe stops nothing, and the lines of a loop
# all reach the loop.
true | "$zelvane" --scan-archive "$tree" "$work/piped.krscan"; status=$?
[ "$status" -eq 0 ] && [ -s "$work/piped.krscan" ] || fail "an exhausted pipe on standard input: exit status $status"
printf 'first\nsecond\nthird\n' | while read -r name; do
    "$zelvane" --scan-archive "$tree" "$work/$name.krscan" || echo "exit $? for $name"
done > "$work/loop.log"
[ ! -s "$work/loop.log" ] || fail "in a loop: $(cat "$work/loop.log")"
for name in first second third; do [ -s "$work/$name.krscan" ] || fail "the loop's line $name never reached it"; done

[ "$failures" -eq 0 ] && echo "scan archive: all checks passed"
exit "$failures"
