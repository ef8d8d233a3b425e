# "--apps" on a home folder made here: the bundles in its Applications folder, their Library
# items and the leftovers of a deleted app.
set -euo pipefail
zelvane="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

bundle() { # path, identifier, name
    mkdir -p "$home/$1/Contents"
    cat > "$home/$1/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>$2</string>
  <key>CFBundleName</key><string>$3</string>
</dict></plist>
PLIST
}
bundle "Applications/Calendar Plus.app" com.example.calendar "Calendar Plus"
bundle "Applications/Productivity/Notes Lite.app" com.sample.notes "Notes Lite"
mkdir -p "$home/Library/Caches/com.example.calendar" "$home/Library/Application Support/Calendar Plus" \
         "$home/Library/Caches/org.gone.tool" "$home/Library/Preferences"
touch "$home/Library/Preferences/com.example.calendar.plist" "$home/Library/Preferences/com.sample.notes.plist" \
      "$home/Library/Preferences/org.gone.tool.plist"

output="$(HOME="$home" "$zelvane" --apps)"
expected="  Calendar Plus [com.example.calendar] — 3 Library items
  Notes Lite [com.sample.notes] — 1 Library item
1 leftover group:
  org.gone.tool — Caches/org.gone.tool, Preferences/org.gone.tool.plist"
if [ ! -e /Applications ] && [ ! -e /usr/bin/mdfind ]; then
    expected="2 apps in the Applications folders; 2 app identifiers known in all
$expected"
    [ "$output" = "$expected" ] || { printf 'unexpected listing:\n%s\n' "$output"; exit 1; }
else
    # Apps of this machine join the listing; the fixture's lines are still there.
    while IFS= read -r line; do
        grep -qxF -- "$line" <<<"$output" || { printf 'missing line: %s\nin:\n%s\n' "$line" "$output"; exit 1; }
    done <<<"$expected"
fi

# A home without any of it still gets the summary and the leftover count.
empty="$(mktemp -d)"
trap 'rm -rf "$home" "$empty"' EXIT
bare="$(HOME="$empty" "$zelvane" --apps)"
grep -qE '^[0-9]+ apps in the Applications folders; [0-9]+ app identifiers known in all$' <<<"$(head -1 <<<"$bare")"
grep -qE '^[0-9]+ leftover groups?:$' <<<"$bare"
