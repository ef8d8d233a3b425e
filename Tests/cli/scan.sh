#!/usr/bin/env bash
# "--scan" end to end: the report's shape, its failures, and odd names kept on one line.
set -u
zelvane="$(realpath "$1")"
temp="$(mktemp -d)"
trap 'chmod -R u+rwx "$temp" 2>/dev/null; rm -rf "$temp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Missing folder, a file given as the folder, a relative path: nothing on standard output.
touch "$temp/plain-file"
for given in "$temp/missing" "$temp/plain-file" "$temp/./missing/../missing"; do
  out="$("$zelvane" --scan "$given" 2>"$temp/err")"; status=$?
  expected="Cannot scan $(realpath -m "$given")"
  [ "$status" -eq 1 ] || fail "status $status for $given"
  [ -z "$out" ] || fail "standard output for $given: $out"
  [ "$(cat "$temp/err")" = "$expected" ] || fail "error text for $given: $(cat "$temp/err")"
done

# A relative path from a folder that has been removed leads nowhere: never a scan of "/".
mkdir "$temp/gone"
out="$(cd "$temp/gone" && rmdir "$temp/gone" && "$zelvane" --scan . 2>"$temp/err")"; status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] && [ "$(cat "$temp/err")" = "Cannot scan ." ] \
  || fail "removed working folder: status $status, '$(head -c 200 <<<"$out")', '$(cat "$temp/err")'"

# An empty argument names no folder: it is not the working folder.
out="$(cd "$temp" && "$zelvane" --scan "" 2>"$temp/err")"; status=$?
[ "$status" -eq 1 ] && [ -z "$out" ] && [ "$(cat "$temp/err")" = "Cannot scan " ] \
  || fail "empty path: status $status, '$(head -c 200 <<<"$out")', '$(cat "$temp/err")'"

# Thirty children: the summary and the 25 largest, each line as the report writes it.
tree="$temp/tree"
mkdir -p "$tree/sub/deeper"
for i in $(seq 1 28); do head -c $((i * 8192)) /dev/zero >"$tree/file$i"; done
head -c 100000 /dev/zero >"$tree/sub/deeper/inner"
printf 'x' >"$tree/$(printf 'new\nline')"
out="$(cd "$temp" && "$zelvane" --scan ./tree/../tree/)"; status=$?
[ "$status" -eq 0 ] || fail "status $status"
lines="$(printf '%s\n' "$out" | wc -l)"
[ "$lines" -eq 26 ] || fail "expected 26 lines, got $lines"
summary="$(printf '%s\n' "$out" | head -1)"
[[ "$summary" =~ ^"$tree: "[0-9.]+" "(KB|MB)" in 30 files, 3 folders, 0 restricted, "[0-9.]+" "?[a-z]+$ ]] \
  || fail "summary: $summary"
second="$(printf '%s\n' "$out" | sed -n 2p)"
[ "${second:15}" = "file28" ] && [[ "${second:0:15}" =~ ^"  "[0-9.]+" KB "+$ ]] || fail "largest child line: '$second'"
printf '%s\n' "$out" | grep -qx '  [0-9.]* KB *sub/' || fail "folder line lacks its slash"
printf '%s\n' "$out" | grep -q 'file1$' && fail "the smallest children are cut off"

# An empty folder given as ".": the summary alone, under the absolute path.
mkdir "$temp/empty"
out="$(cd "$temp/empty" && "$zelvane" --scan .)"
[[ "$out" =~ ^"$temp/empty: 0 bytes in 0 files, 1 folders, 0 restricted, "[0-9.]+" "?[a-z]+$ ]] || fail "empty folder: $out"

# Names that could break lines or look like options stay on one line, escaped.
odd="$temp/odd"
mkdir -p "$odd/-rf" "$odd/$(printf 'two\nlines')" "$odd/$(printf 'bell\a')"
head -c 5000 /dev/zero >"$odd/-rf/x"
out="$("$zelvane" --scan "$odd")"; status=$?
[ "$status" -eq 0 ] || fail "odd names: status $status"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ] || fail "odd names: $(printf '%s\n' "$out" | wc -l) lines"
printf '%s\n' "$out" | grep -qF 'two\x0alines/' || fail "newline not escaped"
printf '%s\n' "$out" | grep -qF 'bell\x07/' || fail "bell not escaped"
printf '%s\n' "$out" | grep -q ' -rf/$' || fail "leading dash name"

# A bidirectional control would show the rest of its line in another order: each is escaped
# byte by byte, and none reaches the terminal as it is.
bidi="$temp/bidi"
mkdir "$bidi"
controls=('\xd8\x9c' '\xe2\x80\x8e' '\xe2\x80\x8f' '\xe2\x80\xaa' '\xe2\x80\xab' '\xe2\x80\xac'
          '\xe2\x80\xad' '\xe2\x80\xae' '\xe2\x81\xa6' '\xe2\x81\xa7' '\xe2\x81\xa8' '\xe2\x81\xa9')
for escaped in "${controls[@]}"; do printf 'x' >"$bidi/evil$(printf "$escaped")txt.exe"; done
out="$("$zelvane" --scan "$bidi")"
for escaped in "${controls[@]}"; do
  printf '%s\n' "$out" | grep -qF " evil${escaped}txt.exe" || fail "bidirectional control $escaped not escaped"
  printf '%s\n' "$out" | grep -qF "$(printf "$escaped")" && fail "bidirectional control $escaped printed as it is"
done

# Characters that show as nothing (format characters, the tags) or end the line (the line and
# paragraph separators): "a<U+200B>b" would read "ab". Each is escaped byte by byte.
unseen="$temp/unseen"
mkdir "$unseen"
printf 'x' >"$unseen/ab"
hidden=('\xe2\x80\x8b' '\xe2\x80\x8d' '\xe2\x81\xa0' '\xef\xbb\xbf' '\xc2\xad' '\xf3\xa0\x80\x81'
        '\xe2\x80\xa8' '\xe2\x80\xa9')
for escaped in "${hidden[@]}"; do printf 'x' >"$unseen/a$(printf "$escaped")b"; done
out="$("$zelvane" --scan "$unseen")"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 10 ] || fail "unseen characters: $(printf '%s\n' "$out" | wc -l) lines"
for escaped in "${hidden[@]}"; do
  printf '%s\n' "$out" | grep -qF " a${escaped}b" || fail "unseen character $escaped not escaped"
  printf '%s\n' "$out" | grep -qF "$(printf "$escaped")" && fail "unseen character $escaped printed as it is"
done

# A name with a backslash never reads as another name's escaped byte: a folder named "a\xe9b"
# and one named "a", the byte E9, "b" are two lines that differ.
apart="$temp/apart"
mkdir -p "$apart/a\\xe9b" "$apart/$(printf 'a\xe9b')"
out="$("$zelvane" --scan "$apart")"
printf '%s\n' "$out" | grep -qxF '  0 bytes      a\\xe9b/' || fail "backslash not doubled: $out"
printf '%s\n' "$out" | grep -qxF '  0 bytes      a\xe9b/' || fail "byte E9 not written as its value: $out"

# Folders that cannot be read: one that cannot be opened, and one that can be listed but not
# entered, with a folder inside it that cannot be examined. Each is marked, and the summary
# counts every one. Root reads any folder, so as root the program runs without the
# capabilities that override file modes.
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(setpriv --bounding-set -dac_override,-dac_read_search)
mkdir -p "$temp/locked/inside" "$temp/locked/listed/deeper"
head -c 5000 /dev/zero >"$temp/locked/listed/file"
chmod 000 "$temp/locked/inside"
chmod 644 "$temp/locked/listed"
out="$("${as_owner[@]}" "$zelvane" --scan "$temp/locked")"
printf '%s\n' "$out" | head -1 | grep -q ', 3 restricted, ' || fail "restricted count: $(head -1 <<<"$out")"
printf '%s\n' "$out" | grep -qx '  0 bytes      inside/  (restricted)' || fail "unopenable line"
printf '%s\n' "$out" | grep -qx '  0 bytes      listed/  (restricted)' || fail "listed-only line"

[ "$failures" -eq 0 ] && echo "scan: all checks passed"
exit "$failures"
