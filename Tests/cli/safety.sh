#!/usr/bin/env bash
# "--safety" on real paths in a home folder made for the test.
set -u
zelvane="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
home="$scratch/al"
mkdir -p "$home/line"$'\n'"break" "$home/Library/Caches/com.example.app" "$home/Documents" "$home/projects/web/node_modules"
echo x > "$home/Documents/notes.txt"
ln -s "$home/Documents" "$home/docs-link"
ln -s "$home/missing" "$home/broken-link"
ln -s "$home/loop-b" "$home/loop-a"
ln -s "$home/loop-a" "$home/loop-b"
failures=0

expect() { # name, expected output, arguments...
    local name="$1" expected="$2"; shift 2
    local actual status
    actual="$(cd "$home/projects" && HOME="$home" "$zelvane" --safety "$@" 2>&1)"
    status=$?
    if [ "$status" -ne 0 ]; then echo "FAIL $name: exit status $status"; failures=$((failures + 1)); fi
    if [ "$actual" != "$expected" ]; then
        echo "FAIL $name"; echo "--- expected"; echo "$expected"; echo "--- actual"; echo "$actual"
        failures=$((failures + 1))
    fi
}

expect "a missing path between two others is reported and skipped" \
"DON’T DELETE  /etc
    The system needs this folder. Remove items inside it instead.
$scratch/nothing-here: not found
NOTHING KNOWN  ~/Documents/notes.txt
    Nothing is known about this item. Make sure you do not need it." \
    /etc "$scratch/nothing-here" "$home/Documents/notes.txt"

expect "the home folder is shown as a tilde, and a leading tilde is the home folder" \
"DON’T DELETE  ~
    The system needs this folder. Remove items inside it instead.
CHECK FIRST  ~/Documents
    This is your whole Documents folder, with everything in it." \
    "$home" "~/Documents"

expect "the root" \
"DON’T DELETE  /
    The system needs this folder. Remove items inside it instead." \
    /

expect "trailing slashes, dot and dot-dot are standardized; relative paths start at the current folder" \
"SAFE TO DELETE  ~/Library/Caches/com.example.app
    App cache. The app rebuilds it; it may start slower once.
SAFE TO DELETE  ~/projects/web/node_modules
    Dependencies of “web”. Reinstall with npm install." \
    "$home/Library/./Caches/../Caches/com.example.app/" "web/node_modules"

expect "a link to a folder is checked as a folder at its own path; a link that leads nowhere is not found" \
"NOTHING KNOWN  ~/docs-link
    Nothing is known about this item. Make sure you do not need it.
$home/broken-link: not found
$home/loop-a: not found
$home/missing/deeper: not found" \
    "$home/docs-link" "$home/broken-link" "$home/loop-a" "$home/missing/deeper"

expect "an empty argument names no path" \
": not found
CHECK FIRST  ~/Documents
    This is your whole Documents folder, with everything in it." \
    "" "$home/Documents"

expect "control characters in a path are written as escapes, one path a line" \
"NOTHING KNOWN  ~/line\\x0abreak
    Nothing is known about this item. Make sure you do not need it.
$scratch/gone\\x1b[2J: not found" \
    "$home/line"$'\n'"break" "$scratch/gone"$'\e'"[2J"

# Each bidirectional control, which would show the rest of the line in another order, is
# escaped byte by byte; the missing ones are reported the same way.
bidi_paths=() bidi_expected=""
for escaped in '\xd8\x9c' '\xe2\x80\x8e' '\xe2\x80\x8f' '\xe2\x80\xaa' '\xe2\x80\xab' '\xe2\x80\xac' \
               '\xe2\x80\xad' '\xe2\x80\xae' '\xe2\x81\xa6' '\xe2\x81\xa7' '\xe2\x81\xa8' '\xe2\x81\xa9'; do
    character="$(printf "$escaped")"
    mkdir "$home/evil${character}txt.exe"
    bidi_paths+=("$home/evil${character}txt.exe" "$scratch/gone${character}")
    bidi_expected+="NOTHING KNOWN  ~/evil${escaped}txt.exe
    Nothing is known about this item. Make sure you do not need it.
$scratch/gone${escaped}: not found
"
done
expect "bidirectional controls in a path are written as escapes" "${bidi_expected%$'\n'}" "${bidi_paths[@]}"

mkdir -p "$home/.ssh" "$home/.gnupg" "$home/.local/share/keyrings"
echo key > "$home/.ssh/id_ed25519"
echo keyring > "$home/.local/share/keyrings/login.keyring"
expect "keys and passwords are kept as the keychains are" \
"DON’T DELETE  ~/.ssh
    Holds your saved passwords and certificates.
DON’T DELETE  ~/.ssh/id_ed25519
    Holds your saved passwords and certificates.
DON’T DELETE  ~/.gnupg
    Holds your saved passwords and certificates.
DON’T DELETE  ~/.local/share/keyrings/login.keyring
    Holds your saved passwords and certificates." \
    "~/.ssh" "~/.ssh/id_ed25519" "~/.gnupg" "~/.local/share/keyrings/login.keyring"

# The home however HOME writes it: doubled slashes, "." and ".." and a trailing slash are
# cleaned away, as the window does, so the home and the places in it keep their verdicts.
mkdir -p "$home/.local/share/keyrings"
home_expected="DON’T DELETE  ~
    The system needs this folder. Remove items inside it instead.
DON’T DELETE  ~/.ssh
    Holds your saved passwords and certificates.
DON’T DELETE  ~/.local/share
    Every app keeps its files in this folder. Remove one app’s items inside it instead.
CHECK FIRST  ~/Documents
    This is your whole Documents folder, with everything in it."
for written in "$scratch//al" "$scratch/al/" "$scratch/./al" "/$scratch/al//" "$scratch/gone/../al/."; do
    actual="$(HOME="$written" "$zelvane" --safety "~" "$home/.ssh" "~/.local/share" "$home/Documents" 2>&1)"
    if [ "$actual" != "$home_expected" ]; then
        echo "FAIL HOME written as $written"; echo "--- expected"; echo "$home_expected"; echo "--- actual"; echo "$actual"
        failures=$((failures + 1))
    fi
done

# A ".." in HOME is taken where the file system takes it: with "sub" a link out of the home,
# "~/sub/.." is the folder holding the link's target, and the key and shared places there are
# guarded as the home's own.
real_home="$scratch/elsewhere"
mkdir -p "$real_home/inner" "$scratch/dotted"
ln -s "$real_home/inner" "$scratch/dotted/sub"
places=(.ssh .ssh/id_ed25519 .gnupg .local/share/keyrings .password-store .pki .local/share/kwalletd
        .local .local/share .local/state .config .cache)
for place in "${places[@]}"; do mkdir -p "$real_home/$place"; done
actual="$(HOME="$scratch/dotted/sub/.." "$zelvane" --safety "${places[@]/#/$real_home/}" 2>&1 | grep -v '^    ')"
expected="$(printf 'DON’T DELETE  ~/%s\n' "${places[@]}")"
if [ "$actual" != "$expected" ]; then
    echo "FAIL HOME through a link and .."; echo "--- expected"; echo "$expected"; echo "--- actual"; echo "$actual"
    failures=$((failures + 1))
fi

# A service account whose home is a program's own folder in /var takes nothing out of the system.
if [ -d /var/lib/dpkg ]; then
    actual="$(HOME=/var/lib "$zelvane" --safety /var/lib/dpkg 2>&1)"
    expected="DON’T DELETE  ~/dpkg
    Part of the system. Removing it can stop this computer from starting or apps from working."
    if [ "$actual" != "$expected" ]; then
        echo "FAIL a home of /var/lib"; echo "--- expected"; echo "$expected"; echo "--- actual"; echo "$actual"
        failures=$((failures + 1))
    fi
else
    echo "skipped the home of /var/lib: /var/lib/dpkg is not there"
fi

ln -s / "$home/root-link"
expect "a path through a link is judged where it leads as well, and the stricter verdict stands" \
"DON’T DELETE  ~/root-link/etc
    The system needs this folder. Remove items inside it instead.
NOTHING KNOWN  ~/root-link
    Nothing is known about this item. Make sure you do not need it." \
    "$home/root-link/etc" "$home/root-link"

# A home whose real place lies below /var, as on image-based systems, is the home, not the
# system tree around it. The homes are made in a mount namespace of the test's own: /var seen
# through an overlay whose changes go to a scratch file system, and a fresh /var/home on it,
# so nothing is made or removed on the machine.
mkdir "$scratch/var-layer"
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped the home below /var/home: it needs root and a mount namespace"
else
    actual="$(unshare -m bash -c '
        { mount -t tmpfs tmpfs "$1" && mkdir "$1/changes" "$1/work" &&
          mount -t overlay overlay -o "lowerdir=/var,upperdir=$1/changes,workdir=$1/work" /var &&
          mkdir -p /var/home && mount -t tmpfs tmpfs /var/home; } >/dev/null 2>&1 || { echo "no scratch /var"; exit; }
        mkdir -p /var/home/al/.cache/someapp /var/home/bob/notes
        HOME=/var/home/al "$2" --safety "~/.cache/someapp" /var/lib /var/home/bob/notes 2>&1
    ' private "$scratch/var-layer" "$zelvane")"
    expected="SAFE TO DELETE  ~/.cache/someapp
    App cache. The app rebuilds it; it may start slower once.
DON’T DELETE  /var/lib
    Part of the system. Removing it can stop this computer from starting or apps from working.
CHECK FIRST  /var/home/bob/notes
    Belongs to another user of this computer."
    if [ "$actual" = "no scratch /var" ]; then
        echo "skipped the home below /var/home: no overlay over /var could be mounted"
    elif [ "$actual" != "$expected" ]; then
        echo "FAIL a home below /var/home"; echo "--- expected"; echo "$expected"; echo "--- actual"; echo "$actual"
        failures=$((failures + 1))
    fi
fi

# A relative path from a folder that has been removed names nothing; an absolute one still works.
mkdir "$scratch/removed"
actual="$(cd "$scratch/removed" && rmdir "$scratch/removed" && HOME="$home" "$zelvane" --safety . "$home/Documents" 2>&1)"
expected=".: not found
CHECK FIRST  ~/Documents
    This is your whole Documents folder, with everything in it."
if [ "$actual" != "$expected" ]; then
    echo "FAIL removed working folder"; echo "--- actual"; echo "$actual"; failures=$((failures + 1))
fi

# A file in a folder the user cannot look into may well exist: it is judged by its path. Run as
# a user without special rights, since root looks into every folder.
mkdir -p "$scratch/locked"
echo secret > "$scratch/locked/secret.txt"
chmod 755 "$scratch"
chmod 700 "$scratch/locked"
as_plain_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_plain_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chown 0:0 "$scratch/locked"
fi
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null; then
    echo "skipped the locked folder: setpriv is not installed"
else
    [ "$(id -u)" -eq 0 ] || chmod 000 "$scratch/locked"
    actual="$(HOME="$home" "${as_plain_user[@]}" "$zelvane" --safety "$scratch/locked/secret.txt" 2>&1)"
    expected="NOTHING KNOWN  $scratch/locked/secret.txt
    Nothing is known about this item. Make sure you do not need it."
    if [ "$actual" != "$expected" ]; then
        echo "FAIL a file in a folder the user cannot look into"; echo "--- actual"; echo "$actual"; failures=$((failures + 1))
    fi
    chmod 700 "$scratch/locked"
fi

exit $((failures > 0))
