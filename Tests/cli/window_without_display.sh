# With no display to open the window on, the program says so and ends, instead of aborting
# inside the toolkit.
set -uo pipefail
zelvane="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" "$zelvane" 2>&1 >/dev/null)"; status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status"; exit 1; }
expected="Zelvane needs a graphical display to open its window: neither DISPLAY nor WAYLAND_DISPLAY is set."
[ "$err" = "$expected" ] || { echo "FAIL: said '$err'"; exit 1; }
echo "window without display: ok"
