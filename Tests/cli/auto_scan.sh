# "--auto-scan": records a snapshot, prints the "Recorded" line, raises the growth alert
# against an earlier snapshot, and fails cleanly on a folder it cannot scan.
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree="$work/tree"
mkdir -p "$tree/Movies" "$work/home" "$work/config/Ombrell"
make_file() { fallocate -l "$2" "$1" 2>/dev/null || dd if=/dev/zero of="$1" bs=1M count=$(($2 / 1000000)) status=none; }
make_file "$tree/Movies/a.mov" 30000000
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ZELVANE_HISTORY_DIR="$work/history"
printf '[General]\nalertGrowthGB=1\nalertLowSpace=false\n' > "$work/config/Ombrell/Zelvane.conf"

out="$("$exe" --auto-scan "$tree")" || fail "first run exited $?"
[[ "$out" =~ ^Recorded\ $tree:\ 30(\.[0-9]+)?\ MB\ used,\ 0\ alert\(s\)$ ]] || fail "first run printed: $out"
files=("$work"/history/*/*.json)
[ "${#files[@]}" -eq 1 ] || fail "expected one history file, found ${#files[@]}"
grep -q '"sourcePath":"' "${files[0]}" || fail "history file is not a snapshot: $(cat "${files[0]}")"
grep -q 'autoScanLastRun' "$work/config/Ombrell/Zelvane.conf" || fail "the last run was not stored"

# Make that snapshot 1000 seconds older, leave a broken file beside it, and grow the tree by a
# little more than a gigabyte (the least growth the settings let alert; allocated at once, not
# written).
folder="$(dirname "${files[0]}")"
sed -E 's/"date":[0-9.e+]+/"date":1000/' "${files[0]}" > "$folder/1000.json"
cp "$folder/1000.json" "$work/small-tree.json"
rm "${files[0]}"
printf '{"date":5,"sourcePa' > "$folder/5.json"
make_file "$tree/Movies/b.mov" 1060000000

out="$("$exe" --auto-scan "$tree")" || fail "second run exited $?"
first="$(sed -n 1p <<<"$out")"; second="$(sed -n 2p <<<"$out")"
[[ "$first" =~ ^Recorded\ $tree:\ 1\.09\ GB\ used,\ 1\ alert\(s\)$ ]] || fail "second run printed: $out"
[[ "$second" == "tree grew by 1.06 GB — Since "*". Mostly $tree/Movies/b.mov (+1.06 GB)." ]] || fail "alert line: $second"
[ "$(ls "$folder" | wc -l)" -eq 3 ] || fail "expected the old, the new and the broken file: $(ls "$folder")"
[ -f "$folder/5.json" ] || fail "the broken file was removed"

# A folder that cannot be scanned: status 1, a message on standard error, nothing recorded.
set +e
err="$("$exe" --auto-scan "$work/missing" 2>&1 >/dev/null)"; status=$?
set -e
[ "$status" -eq 1 ] || fail "missing folder exited $status"
[ "$err" == "Cannot scan $work/missing" ] || fail "missing folder said: $err"
[ "$(ls "$work/history" | wc -l)" -eq 1 ] || fail "a failed scan touched the history"

# An empty argument names no folder: it is not the working directory.
set +e
err="$(cd "$tree" && "$exe" --auto-scan "" 2>&1 >/dev/null)"; status=$?
set -e
[ "$status" -eq 1 ] || fail "empty path exited $status"
[ "$err" == "Cannot scan " ] || fail "empty path said: $err"
[ "$(ls "$work/history" | wc -l)" -eq 1 ] || fail "an empty path touched the history"
# A relative path from a folder that has been removed names nothing: never some other folder.
mkdir "$work/removed"
set +e
err="$(cd "$work/removed" && rmdir "$work/removed" && "$exe" --auto-scan . 2>&1 >/dev/null)"; status=$?
set -e
[ "$status" -eq 1 ] || fail "removed working folder exited $status"
[ "$err" == "Cannot scan ." ] || fail "removed working folder said: $err"
[ "$(ls "$work/history" | wc -l)" -eq 1 ] || fail "a removed working folder touched the history"
# A snapshot that cannot be written is no recorded run: the reason on standard error, status 1,
# nothing on standard output, and the last run's time left as it was.
printf 'not a folder' > "$work/history-file"
cp "$work/config/Ombrell/Zelvane.conf" "$work/settings-before"
set +e
out="$(ZELVANE_HISTORY_DIR="$work/history-file/History" "$exe" --auto-scan "$tree" 2>"$work/err")"; status=$?
set -e
[ "$status" -eq 1 ] || fail "unwritable history exited $status"
[ -z "$out" ] || fail "unwritable history printed: $out"
[ "$(cat "$work/err")" == "Cannot record $tree: Not a directory" ] || fail "unwritable history said: $(cat "$work/err")"
cmp -s "$work/settings-before" "$work/config/Ombrell/Zelvane.conf" || fail "the last run's time changed"

# Settings that cannot be saved where they are: the run goes on, says why once, writes nothing
# through a link, and fails, as any run that could not write all it had to; a FIFO in their
# place neither hangs it nor is replaced.
linked="$work/linked"
mkdir -p "$linked/home/.config/Ombrell" "$linked/elsewhere"
settings="$linked/home/.config/Ombrell/Zelvane.conf"
printf '[General]\nalertLowSpace=false\n' > "$linked/elsewhere/target"
cp "$linked/elsewhere/target" "$linked/before"
ln -s "$linked/elsewhere/target" "$settings"
run_with_settings() { HOME="$linked/home" XDG_CONFIG_HOME="$linked/home/.config" timeout 60 "$exe" --auto-scan "$tree" 2>"$work/err"; }
set +e
out="$(run_with_settings)"; status=$?
set -e
[ "$status" -eq 1 ] || fail "linked settings exited $status"
[[ "$out" == "Recorded $tree: "* ]] || fail "linked settings printed: $out"
[ "$(cat "$work/err")" == "Settings could not be saved: $settings is a symbolic link." ] || fail "linked settings said: $(cat "$work/err")"
[ -L "$settings" ] || fail "the link was replaced"
cmp -s "$linked/before" "$linked/elsewhere/target" || fail "the link's target changed: $(cat "$linked/elsewhere/target")"
[ "$(ls -A "$linked/elsewhere")" == target ] || fail "written beside the target: $(ls -A "$linked/elsewhere")"

rm "$settings"
mkfifo "$settings"
set +e
out="$(run_with_settings)"; status=$?
set -e
[ "$status" -eq 1 ] || fail "settings on a FIFO exited $status (124: it hung)"
[[ "$out" == "Recorded $tree: "* ]] || fail "settings on a FIFO printed: $out"
[ "$(cat "$work/err")" == "Settings could not be saved: $settings is not a regular file." ] || fail "settings on a FIFO said: $(cat "$work/err")"
[ -p "$settings" ] || fail "the FIFO was replaced"

# A link on the way to the history below the home: refused and said, nothing written where it
# leads, and the run fails as any other that cannot record.
linkedData="$work/linked-data"
mkdir -p "$linkedData/home/.local/share" "$linkedData/elsewhere"
ln -s "$linkedData/elsewhere" "$linkedData/home/.local/share/Zelvane"
set +e
out="$(env -u ZELVANE_HISTORY_DIR HOME="$linkedData/home" XDG_DATA_HOME="$linkedData/home/.local/share" \
    XDG_CONFIG_HOME="$linkedData/home/.config" "$exe" --auto-scan "$tree" 2>"$work/err")"; status=$?
set -e
[ "$status" -eq 1 ] || fail "linked history folder exited $status"
[ -z "$out" ] || fail "linked history folder printed: $out"
[ "$(cat "$work/err")" == "Cannot record $tree: $linkedData/home/.local/share/Zelvane is a symbolic link" ] ||
    fail "linked history folder said: $(cat "$work/err")"
[ -z "$(ls -A "$linkedData/elsewhere")" ] || fail "written through the link: $(ls -AR "$linkedData/elsewhere")"

# Settings on a full disk: the scan and its record still succeed, standard error says once that
# the settings could not be saved, and the run fails. Needs a small file system of its own (root, mounts).
full="$work/full"
mkdir -p "$full"
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    unshare -m bash -c '
        set -e
        mount -t tmpfs -o size=64k tmpfs "$1"
        mkdir -p "$1/home/.config/Ombrell"
        printf "[General]\nalertLowSpace=false\n" > "$1/home/.config/Ombrell/Zelvane.conf"
        dd if=/dev/zero of="$1/filler" bs=4k status=none 2>/dev/null || true
        set +e
        HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" "$2" --auto-scan "$3" >"$4/full-out" 2>"$4/full-err"
        echo $? >"$4/full-status"
        cp "$1/home/.config/Ombrell/Zelvane.conf" "$4/full-settings"
        ls -A "$1/home/.config/Ombrell" >"$4/full-listing"
    ' full "$full" "$exe" "$tree" "$work"
    [ "$(cat "$work/full-status")" -eq 1 ] || fail "settings on a full disk exited $(cat "$work/full-status")"
    [[ "$(cat "$work/full-out")" == "Recorded $tree: "* ]] || fail "settings on a full disk printed: $(cat "$work/full-out")"
    [ "$(cat "$work/full-err")" == "Settings could not be saved: No space left on device." ] ||
        fail "settings on a full disk said: $(cat "$work/full-err")"
    [ "$(cat "$work/full-settings")" == "$(printf '[General]\nalertLowSpace=false')" ] || fail "the settings changed on a full disk"
    [ "$(cat "$work/full-listing")" == "Zelvane.conf" ] || fail "left beside the settings: $(cat "$work/full-listing")"
else
    echo "auto-scan: the full-disk case skipped (it mounts a small file system: needs root)"
fi
# A home that does not exist is not made, nor its parents: the run records nothing, says why
# and fails as any other that cannot record. The folder it names is the one the home names, in
# its own bytes, written as every path on the command line is; so is a home with a link on the
# way to its history.
odd=$'a\x1bl\xe9'
mkdir -p "$work/odd/$odd/.local/share" "$work/odd/elsewhere"
ln -s "$work/odd/elsewhere" "$work/odd/$odd/.local/share/Zelvane"
while IFS='|' read -r home said; do
    set +e
    out="$(env -u ZELVANE_HISTORY_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" "$exe" --auto-scan "$tree" 2>"$work/err")"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "home $home exited $status"
    [ -z "$out" ] || fail "home $home printed: $out"
    [ "$(cat "$work/err")" == "Cannot record $tree: $said" ] || fail "home $home said: $(cat "$work/err")"
done <<CASES
$work/gone/al|$work/gone/al does not exist
$work/gone/$odd|$work/gone/a\x1bl\xe9 does not exist
$work/odd/$odd|$work/odd/a\x1bl\xe9/.local/share/Zelvane is a symbolic link
CASES
[ ! -e "$work/gone" ] || fail "the missing home was made: $(find "$work/gone")"
[ -z "$(ls -A "$work/odd/elsewhere")" ] || fail "written through the link: $(ls -AR "$work/odd/elsewhere")"

# Under a file size limit the snapshot cannot be written: the run is not killed, it says why,
# still tells the alerts, fails, and leaves nothing of the snapshot behind.
limited="$work/limited/$(basename "$folder")"
mkdir -p "$limited"
cp "$work/small-tree.json" "$limited/1000.json"
# Standard error goes through a pipe: a file would be held to the limit as well.
mkfifo "$work/err-pipe"
cat "$work/err-pipe" >"$work/err" &
reader=$!
set +e
out="$(ZELVANE_HISTORY_DIR="$work/limited" prlimit --fsize=16 --core=0 "$exe" --auto-scan "$tree" 2>"$work/err-pipe")"
status=$?
set -e
wait "$reader"
[ "$status" -eq 1 ] || fail "the run with a size limit exited $status"
[[ "$out" == "tree grew by 1.06 GB — Since "*". Mostly $tree/Movies/b.mov (+1.06 GB)." ]] ||
    fail "the run with a size limit printed: $out"
[ "$(cat "$work/err")" == "Cannot record $tree: File too large" ] || fail "the run with a size limit said: $(cat "$work/err")"
[ "$(ls -A "$limited")" == "1000.json" ] || fail "left beside the snapshot: $(ls -A "$limited")"

# Settings that grow past a file size limit the snapshot stays within: the snapshot is recorded
# and the alert told, standard error says why the settings were not saved, and the run fails.
padded="$work/padded"
mkdir -p "$padded/config/Ombrell" "$padded/history/$(basename "$folder")"
cp "$work/small-tree.json" "$padded/history/$(basename "$folder")/1000.json"
settings_text=$'[General]\nalertGrowthGB=1\nalertLowSpace=false\npadding='
{ printf '%s' "$settings_text"; printf '%*s\n' $((65536 - ${#settings_text} - 1)) '' | tr ' ' x; } >"$padded/config/Ombrell/Zelvane.conf"
[ "$(stat -c %s "$padded/config/Ombrell/Zelvane.conf")" -eq 65536 ] || fail "the padded settings are not at the limit"
set +e
err="$(XDG_CONFIG_HOME="$padded/config" ZELVANE_HISTORY_DIR="$padded/history" prlimit --fsize=65536 --core=0 \
    "$exe" --auto-scan "$tree" 2>&1 >"$padded/out")"
status=$?
set -e
[ "$status" -eq 1 ] || fail "settings past the size limit exited $status"
[ "$err" == "Settings could not be saved: File too large." ] || fail "settings past the size limit said: $err"
[[ "$(sed -n 1p "$padded/out")" == "Recorded $tree: "* ]] || fail "settings past the size limit printed: $(cat "$padded/out")"
[[ "$(sed -n 2p "$padded/out")" == "tree grew by 1.06 GB — Since "* ]] || fail "no alert past the size limit: $(cat "$padded/out")"
[ "$(ls "$padded/history/$(basename "$folder")" | wc -l)" -eq 2 ] || fail "the snapshot past the size limit was not recorded"

# A run killed while it writes its snapshot leaves its unfinished file, named for its process;
# the next run removes it.
killed="$work/killed"
run_killed() { env -u ZELVANE_HISTORY_DIR HOME="$killed/home" XDG_CONFIG_HOME="$killed/home/.config" XDG_DATA_HOME="$killed/home/.local/share" "$@"; }
mkdir -p "$killed/home"
run_killed "$exe" --auto-scan "$tree" >/dev/null || fail "the run before the killed one exited $?"
history_folder=("$killed"/home/.local/share/Zelvane/History/*)
gone_process="$(sh -c 'echo $$')"
printf '{"date":' > "${history_folder[0]}/.2000.json.$gone_process-abcdefgh"
run_killed "$exe" --auto-scan "$tree" >/dev/null || fail "the run after the killed one exited $?"
listing="$(ls -A "${history_folder[0]}")"
[[ "$listing" =~ ^[0-9]+\.json$ ]] || fail "the next run left beside its snapshot: $listing"

# A root shell that kept a user's home: what the run makes there (the settings and their folder,
# the history folders and snapshot) is the user's, so the user's own runs can still write them,
# and a settings file already there keeps its owner and mode.
if [ "$(id -u)" -eq 0 ]; then
    theirs="$work/theirs"
    mkdir -p "$theirs/home"
    chown 65534:65534 "$theirs/home"
    run_theirs() { env -u ZELVANE_HISTORY_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$theirs/home" "$exe" --auto-scan "$tree"; }
    out="$(run_theirs)" || fail "a run in another user's home exited $?"
    [[ "$out" == "Recorded $tree: "* ]] || fail "a run in another user's home printed: $out"
    [ -f "$theirs/home/.config/Ombrell/Zelvane.conf" ] || fail "no settings in the user's home: $(find "$theirs/home")"
    snapshots=("$theirs"/home/.local/share/Zelvane/History/*/*.json)
    [ -f "${snapshots[0]}" ] || fail "no snapshot in the user's home: $(find "$theirs/home")"
    made_as_root="$(find "$theirs/home" -mindepth 1 \( ! -uid 65534 -o ! -gid 65534 \) -printf '%p %u:%g\n')"
    [ -z "$made_as_root" ] || fail "left to root in the user's home: $made_as_root"

    chown 4242:4343 "$theirs/home/.config/Ombrell/Zelvane.conf"
    chmod 0664 "$theirs/home/.config/Ombrell/Zelvane.conf"
    run_theirs >/dev/null || fail "a second run in another user's home exited $?"
    [ "$(stat -c '%u:%g %a' "$theirs/home/.config/Ombrell/Zelvane.conf")" == "4242:4343 664" ] ||
        fail "the replaced settings are now $(stat -c '%u:%g %a' "$theirs/home/.config/Ombrell/Zelvane.conf")"
    made_as_root="$(find "$theirs/home" -mindepth 1 ! -path '*/Zelvane.conf' \( ! -uid 65534 -o ! -gid 65534 \) -printf '%p %u:%g\n')"
    [ -z "$made_as_root" ] || fail "left to root in the user's home on the second run: $made_as_root"
else
    echo "auto-scan: the cases of a root run in another user's home skipped (needs root)"
fi
# HOME and the XDG variables naming one home two ways, through a link (as /home leads to
# /var/home) and by the real path, either way round: the settings and the history are still
# reached from the home. A link in it to another user's folder is never followed, what a root
# run makes there is the home's owner's, and a home that does not exist is not made.
n=0
for through in home xdg; do
    for planted in "" .config .local/share; do
        n=$((n + 1))
        base="$work/spelled/$n"
        real="$base/var-home"
        mkdir -p "$real/al" "$real/bo/.config" "$real/bo/.local/share"
        ln -s "$real" "$base/home"
        if [ -n "$planted" ]; then
            mkdir -p "$(dirname "$real/al/$planted")"
            ln -s "$real/bo/$planted" "$real/al/$planted"
        fi
        [ "$(id -u)" -ne 0 ] || chown -hR 65534:65534 "$real/al"
        if [ "$through" = home ]; then home_is="$base/home//al/" xdg="$real/al"; else home_is="$real/al/." xdg="$base/home/./al"; fi
        what="HOME=$home_is, a link at ${planted:-nothing}"
        set +e
        env -u ZELVANE_HISTORY_DIR HOME="$home_is" XDG_CONFIG_HOME="$xdg/.config" XDG_DATA_HOME="$xdg/.local/share/" \
            "$exe" --auto-scan "$tree" >/dev/null 2>"$work/err"
        set -e
        theirs="$(find "$real/bo" -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')"
        [ "$theirs" == ".config .local .local/share " ] || fail "$what: written in another user's folder: $theirs"
        # A run that records nothing stores no last run either.
        settings_saved=yes history_saved=yes
        [ -z "$planted" ] || settings_saved=no
        [ "$planted" != .local/share ] || history_saved=no
        [ "$([ -f "$real/al/.config/Ombrell/Zelvane.conf" ] && echo yes || echo no)" == "$settings_saved" ] ||
            fail "$what: settings saved is not $settings_saved: $(cat "$work/err")"
        snapshots=("$real"/al/.local/share/Zelvane/History/*/*.json)
        [ "$([ -f "${snapshots[0]}" ] && echo yes || echo no)" == "$history_saved" ] ||
            fail "$what: history saved is not $history_saved: $(cat "$work/err")"
        [ -z "$planted" ] || grep -q "/$planted is a symbolic link" "$work/err" || fail "$what said: $(cat "$work/err")"
        if [ "$(id -u)" -eq 0 ]; then
            made_as_root="$(find "$real/al" \( ! -uid 65534 -o ! -gid 65534 \) -printf '%P %u:%g\n')"
            [ -z "$made_as_root" ] || fail "$what: left to root in the user's home: $made_as_root"
        fi
    done
done
base="$work/spelled/gone"
mkdir -p "$base/var-home"
ln -s "$base/var-home" "$base/home"
env -u ZELVANE_HISTORY_DIR HOME="$base/home/al" XDG_CONFIG_HOME="$base/var-home/al/.config" \
    XDG_DATA_HOME="$base/var-home/al/.local/share" "$exe" --auto-scan "$tree" >/dev/null 2>&1 || true
[ -z "$(ls -A "$base/var-home")" ] || fail "the missing home was made: $(find "$base/var-home")"

echo "auto-scan: ok"
