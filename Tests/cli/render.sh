# "--render" on a tree made here: every picture in its order and at the window's size, the
# check lines, a history of its own that is gone afterwards, an uninstaller picture kept from an
# earlier run, and no live-scan picture for a tree that is scanned at once.
set -euo pipefail
zelvane="$1"
world="$(mktemp -d)"
trap '[ -n "${KEEP_WORLD:-}" ] || rm -rf "$world"' EXIT
fail() { printf 'FAIL: %s\n' "$1"; [ -n "${2:-}" ] && printf '%s\n' "$2"; exit 1; }

# A world of its own: home, settings, data, caches and temporary files.
mkdir -p "$world/home/Applications" "$world/config" "$world/data" "$world/cache" "$world/runtime" "$world/tmp" "$world/shots"
chmod 700 "$world/runtime"
export HOME="$world/home" XDG_CONFIG_HOME="$world/config" XDG_DATA_HOME="$world/data" XDG_CACHE_HOME="$world/cache"
export XDG_RUNTIME_DIR="$world/runtime" TMPDIR="$world/tmp"
# Whatever history the user has, and whatever names it: the tour must leave both alone.
user_history="$world/data/Zelvane/History/0123456789abcdef"
mkdir -p "$user_history"
echo '{"kept":true}' > "$user_history/1700000000.json"
export ZELVANE_HISTORY_DIR="$world/data/Zelvane/History"
before_history="$(cd "$world/data" && find . -exec stat -c '%n %s %Y' {} + | sort)"

# Nested folders, items the rulebook knows, three sets of identical files, and one folder of
# files so long to list that the scan is still running at the tour's first look.
tree="$world/tree"
random_file() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/urandom > "$1"; }
mkdir -p "$tree/bulk/listing"
(cd "$tree/bulk/listing" && seq -f "entry%g" 1 150000 | xargs touch)
random_file "$tree/photos/holiday/beach.jpg" 1300000
random_file "$tree/photos/holiday/small.jpg" 20000
mkdir -p "$tree/backup/photos/old"
cp "$tree/photos/holiday/beach.jpg" "$tree/backup/photos/beach.jpg"
cp "$tree/photos/holiday/beach.jpg" "$tree/backup/photos/old/beach copy.jpg"
random_file "$tree/music/album/song.mp3" 2100000
mkdir -p "$tree/downloads"
cp "$tree/music/album/song.mp3" "$tree/downloads/song.mp3"
random_file "$tree/docs/report.pdf" 1500000
cp "$tree/docs/report.pdf" "$tree/downloads/report.pdf"
random_file "$tree/docs/notes/todo.txt" 9000
random_file "$tree/projects/web/node_modules/library/index.js" 1200000
echo '{}' > "$tree/projects/web/package.json"
random_file "$tree/projects/web/node_modules/library/readme.md" 3000
mkdir -p "$tree/projects/crate/src"
echo '[package]' > "$tree/projects/crate/Cargo.toml"
echo 'fn main() {}' > "$tree/projects/crate/src/main.rs"
random_file "$tree/projects/crate/target/debug/crate" 1100000
for n in 1 2 3; do random_file "$tree/small$n/note.txt" $((n * 5000)); done

suffixes() { # the pictures of one run, in the order they are written
    echo -sources.png; echo -cat.png; echo -apps.png
    for n in $(seq 0 $(($1 - 1))); do echo "-scanning-$n.png"; done
    for s in report morph-25 morph-50 morph-75 treemap tilted tilted-zoom zoom flow cleanup duplicates collected \
             history assistant folder; do echo "-$s.png"; done
}
png_size() { # width x height of a PNG file, from its header
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "not a PNG"; return; }
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4 " x " $5*16777216 + $6*65536 + $7*256 + $8 }'
}

prefix="$world/shots/tour"
out="$("$zelvane" --render "$tree" "$prefix" 2>"$world/err")" || fail "exit status $?" "$(cat "$world/err")"
[ ! -s "$world/err" ] || fail "said on standard error" "$(cat "$world/err")"

# Every picture, in order, each a "wrote" line for a file that is there.
wrote="$(grep '^wrote ' <<<"$out" | sed "s|^wrote $prefix||")"
shots="$(grep -c '^-scanning-' <<<"$wrote" || true)"
[ "$shots" -ge 1 ] && [ "$shots" -le 4 ] || fail "$shots pictures of the running scan" "$out"
[ "$wrote" = "$(suffixes "$shots")" ] || fail "pictures written" "$out"
while IFS= read -r suffix; do
    size="$(png_size "$prefix$suffix")"
    if [ "$suffix" = -cat.png ]; then
        [ "$size" != "1180 x 760" ] && [ "$size" != "not a PNG" ] || fail "cat sheet is $size"
    else
        [ "$size" = "1180 x 760" ] || fail "$suffix is $size"
    fi
done <<<"$wrote"
[ "$(ls "$world/shots" | wc -l)" -eq "$(wc -l <<<"$wrote")" ] || fail "files beside the pictures" "$(ls "$world/shots")"

# The check lines.
bytes_re='[0-9.,]+ ([KMGT]?B|bytes)'
line() { grep -E "$1" <<<"$out" >/dev/null || fail "no line like: $1" "$out"; }
line "^mid-scan: [0-9]+ items listed, collected [^ ]+ \($bytes_re\)$"
line "^after scan: collector holds \\[\"[^\"]+\"\\], back in tree: (true|false), path /.+, tree $bytes_re$"
line "^put back: tree $bytes_re, [0-9]+ items$"
# The folder collected mid-scan is the one the collector holds after the scan.
taken="$(sed -n 's/^mid-scan: .* collected \(.*\) (.*)$/\1/p' <<<"$out")"
grep -qF "after scan: collector holds [\"$taken\"]," <<<"$out" || fail "collected '$taken' but the collector holds otherwise" "$out"
line '^tilted frame: [0-9]+\.[0-9] ms$'
line '^flat frame: [0-9]+\.[0-9] ms$'
# Each click lands on the chart and opens one of the tree's folders.
folders='(downloads|backup|projects|music|docs|photos|small[123]|bulk)'
line "^flow click: tree -> $folders$"
line "^flow ribbon click: tree -> $folders$"
line "^sunburst click: tree -> $folders$"
line "^presets: Developer build data $bytes_re \(1\); Project dependencies $bytes_re \(1\)$"
line '^duplicates: 3 sets, [0-9.]+ MB in 4 spare copies$'
line '^  3 × 1\.3 MB: …/backup/photos/beach\.jpg \| …/backup/photos/old/beach copy\.jpg \| …/photos/holiday/beach\.jpg$'
line '^  2 × 2\.1 MB: …/downloads/song\.mp3 \| …/music/album/song\.mp3$'
line '^  2 × 1\.5 MB: …/docs/report\.pdf \| …/downloads/report\.pdf$'
line '^collected 4 copies, [0-9.]+ MB; sets still listed: 0$'

# The tour's own history is gone, and the user's is as it was.
[ -z "$(ls -A "$world/tmp")" ] || fail "left in the temporary folder" "$(ls -A "$world/tmp")"
[ "$(cd "$world/data" && find . -exec stat -c '%n %s %Y' {} + | sort)" = "$before_history" ] || fail "user history touched"

# Again, on a tree scanned at once: the uninstaller picture of the first run stays as it was, and
# no picture of a running scan is taken.
tiny="$world/tiny"
random_file "$tiny/folder/file.txt" 5000
apps_before="$(stat -c '%s %Y' "$prefix-apps.png")"
scanning_before="$(stat -c '%n %Y' "$prefix"-scanning-*.png)"
sleep 1 # a rewrite would show in the modification time
out2="$("$zelvane" --render "$tiny" "$prefix" 2>"$world/err")" || fail "second run: exit status $?" "$(cat "$world/err")"
! grep -q -- '-apps\.png$' <<<"$out2" || fail "second run wrote the uninstaller picture" "$out2"
! grep -q -- '-scanning-' <<<"$out2" || fail "tiny tree pictured while scanning" "$out2"
! grep -q '^mid-scan' <<<"$out2" || fail "tiny tree collected mid-scan" "$out2"
[ "$(stat -c '%s %Y' "$prefix-apps.png")" = "$apps_before" ] || fail "uninstaller picture rewritten"
[ "$(stat -c '%n %Y' "$prefix"-scanning-*.png)" = "$scanning_before" ] || fail "scan pictures rewritten"
grep -q "^wrote $prefix-sources.png$" <<<"$out2" || fail "second run wrote no start screen" "$out2"
[ -z "$(ls -A "$world/tmp")" ] || fail "second run left its history" "$(ls -A "$world/tmp")"
echo "render: ok"
