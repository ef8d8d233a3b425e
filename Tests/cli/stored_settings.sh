# A settings file whose stored values nest lists far deeper than any setting, in either of the
# toolkit's binary forms, neither ends "--auto-scan" nor the window: those keys read as their
# defaults and their lines stay as they were written.
set -uo pipefail
zelvane="$(realpath "$1")"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/tree" "$work/home" "$work/config/Ombrell" "$work/runtime"
chmod 700 "$work/runtime"
head -c 5000 /dev/zero >"$work/tree/file"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
export ZELVANE_HISTORY_DIR="$work/history"

# Lists nested `depth` deep, each holding the next, the deepest an empty string, as the file
# escapes them: the date's form follows each type with a byte saying whether the value is null.
nested() { # form, null byte ("" or '\0'), depth
  printf '@%s(' "$1"
  yes "\\0\\0\\0\\t$2\\0\\0\\0\\x1" | head -n "$3" | tr -d '\n'
  printf '\\0\\0\\0\\n%s\\0\\0\\0\\0)' "$2"
}
settings="$work/config/Ombrell/Zelvane.conf"
{
  printf '[General]\nalertLowSpace=false\nalertGrowth='
  nested DateTime '\0' 24000
  printf '\nsoundsEnabled='
  nested Variant '' 20000
  printf '\n'
} >"$settings"
[ "$(stat -c %s "$settings")" -lt 1048576 ] || fail "the settings file is over the size the program reads"
cp "$settings" "$work/before"

out="$(timeout 120 "$zelvane" --auto-scan "$work/tree" 2>"$work/err")"; status=$?
[ "$status" -eq 0 ] || fail "--auto-scan exited $status: $(cat "$work/err")"
[[ "$out" == "Recorded $work/tree: "* ]] || fail "--auto-scan printed: $out"
[ -z "$(cat "$work/err")" ] || fail "--auto-scan said: $(cat "$work/err")"
# The run stores its time and keeps every other line as it was.
grep -v '^autoScanLastRun=' "$settings" | cmp -s - "$work/before" || fail "--auto-scan changed the stored lines"

# The window, given a folder that cannot be scanned, reads the settings as it starts and says
# so on standard error once it has; it must still be running then.
(cd "$work" && exec "$zelvane" "$work/missing" >/dev/null 2>"$work/err") &
pid=$!
for _ in $(seq 1 600); do
  grep -qxF "Cannot scan $work/missing" "$work/err" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -qxF "Cannot scan $work/missing" "$work/err" || fail "the window ended before it scanned: $(cat "$work/err")"
kill -0 "$pid" 2>/dev/null || fail "the window ended: $(cat "$work/err")"
echo "stored settings: all checks passed"
