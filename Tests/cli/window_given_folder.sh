# The window started with a folder that cannot be scanned names it on standard error, as the
# text scan does, and keeps running; a folder that scans says nothing there.
set -uo pipefail
zelvane="$(realpath "$1")"
temp="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  chmod -R u+rwx "$temp" 2>/dev/null
  rm -rf "$temp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$temp/home" "$temp/good/inside" "$temp/closed/inside"
head -c 5000 /dev/zero >"$temp/good/inside/file"
touch "$temp/plain-file"
chmod 000 "$temp/closed"
# Root opens any folder: as root the program runs without the capabilities that override modes.
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(setpriv --bounding-set -dac_override,-dac_read_search)

# Starts the window on the given argument, waits until standard error says `expected` (or,
# with an empty `expected`, until the scan had time to end), and stops the window.
run() {
  local given="$1" expected="$2"
  : >"$temp/err"
  (cd "$temp" && exec env HOME="$temp/home" XDG_CONFIG_HOME="$temp/home/.config" XDG_DATA_HOME="$temp/home/.local/share" \
     XDG_CACHE_HOME="$temp/home/.cache" ZELVANE_HISTORY_DIR="$temp/home/history" \
     "${as_owner[@]}" "$zelvane" "$given" >/dev/null 2>"$temp/err") &
  pid=$!
  for i in $(seq 1 300); do
    [ -n "$expected" ] && grep -qxF "$expected" "$temp/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    [ -z "$expected" ] && [ "$i" -ge 40 ] && break
  done
  kill -0 "$pid" 2>/dev/null || fail "the window ended on $given: $(cat "$temp/err")"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

# Missing, a file (given relative to the working folder), a folder that cannot be opened.
for given in "$temp/missing" "plain-file" "$temp/closed"; do
  expected="Cannot scan $given"
  [[ "$given" = /* ]] || expected="Cannot scan $temp/$given"
  run "$given" "$expected"
  grep -qxF "$expected" "$temp/err" || fail "for $given, standard error said: $(cat "$temp/err")"
  said="$(grep -c '^Cannot scan ' "$temp/err")"
  [ "$said" -eq 1 ] || fail "for $given, said it $said times"
done

run "$temp/good" ""
grep -q '^Cannot scan ' "$temp/err" && fail "a folder that scans was reported: $(cat "$temp/err")"

[ "$failures" -eq 0 ] && echo "window given folder: all checks passed"
exit "$failures"
