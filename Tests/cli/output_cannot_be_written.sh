# Every mode whose standard output cannot be written (a full disk, a file size limit) says so on
# standard error and fails, whatever else it did; a reader that closes its pipe early ends it
# quietly, as it ends the system's own tools.
set -uo pipefail
zelvane="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A world of its own: home, settings, history, temporary files.
tree="$work/tree"
mkdir -p "$tree/folder" "$work/home/Applications" "$work/config/Ombrell" "$work/data" "$work/tmp" "$work/shots" "$work/runtime"
chmod 700 "$work/runtime"
head -c 5000 /dev/zero >"$tree/folder/file"
printf '[General]\nalertLowSpace=false\n' >"$work/config/Ombrell/Zelvane.conf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export ZELVANE_HISTORY_DIR="$work/history"

# The words of each mode that prints.
words_of() {
  case "$1" in
    scan) words=(--scan "$tree") ;;
    safety) words=(--safety "$tree" "$work/missing") ;;
    apps) words=(--apps) ;;
    auto-scan) words=(--auto-scan "$tree") ;;
    render) words=(--render "$tree" "$work/shots/tour") ;;
  esac
}

# Standard output on a full device. A mode that writes its lines as it goes has lost the reason
# by the end; the others say it.
while IFS='|' read -r mode said; do
  words_of "$mode"
  err="$("$zelvane" "${words[@]}" 2>&1 >/dev/full)"; status=$?
  [ "$status" -eq 1 ] || fail "$mode on a full device: exit status $status"
  [ "$err" = "$said" ] || fail "$mode on a full device said: $err"
done <<CASES
scan|Cannot write to standard output: No space left on device.
safety|Cannot write to standard output: No space left on device.
apps|Cannot write to standard output: No space left on device.
auto-scan|Cannot write to standard output.
render|Cannot write to standard output.
CASES
[ -s "$work/shots/tour-report.png" ] || fail "render on a full device wrote no pictures"

# Standard output in a file already at the size limit; the modes' own files stay well within
# it. Standard error goes through a pipe: a file would be held to the limit too.
limit_kb=16384
while IFS='|' read -r mode said; do
  words_of "$mode"
  truncate -s "$((limit_kb * 1024))" "$work/limited"
  err="$( (ulimit -f "$limit_kb"; exec "$zelvane" "${words[@]}" >>"$work/limited") 2>&1)"; status=$?
  [ "$status" -eq 1 ] || fail "$mode at the size limit: exit status $status"
  [ "$err" = "$said" ] || fail "$mode at the size limit said: $err"
done <<CASES
scan|Cannot write to standard output: File too large.
safety|Cannot write to standard output: File too large.
apps|Cannot write to standard output: File too large.
auto-scan|Cannot write to standard output.
CASES

# A mode that prints nothing is not failed by an output it never uses.
err="$("$zelvane" --scan-archive "$tree" "$work/tree.archive" 2>&1 >/dev/full)"; status=$?
[ "$status" -eq 0 ] && [ -z "$err" ] && [ -s "$work/tree.archive" ] \
  || fail "scan-archive with a full standard output: status $status, said '$err'"

# A reader that is gone: the write ends the mode by the pipe's signal, as it ends any tool, and
# nothing is said. The pipe's reading end is closed before the mode starts.
for mode in scan safety apps auto-scan; do
  words_of "$mode"
  err="$(perl -e '$SIG{PIPE} = "DEFAULT"; pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die; exec @ARGV or die' \
    "$zelvane" "${words[@]}" 2>&1)"; status=$?
  [ "$status" -eq $((128 + 13)) ] || fail "$mode to a closed pipe: exit status $status"
  [ -z "$err" ] || fail "$mode to a closed pipe said: $err"
done

[ "$failures" -eq 0 ] && echo "output cannot be written: all checks passed"
exit "$failures"
