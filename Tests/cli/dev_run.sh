# "./dev run" builds only the program, not the tests, and starts it in the caller's folder.
# The script runs in a copy of the project made of stand-ins: a cmake that notes what it was
# asked to build, a package query that finds everything installed, and a program that says
# where it started and with which arguments.
set -uo pipefail
dev="$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../dev")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

project="$work/project" tools="$work/tools" caller="$work/caller"
mkdir -p "$project/build" "$tools" "$caller"
cp "$dev" "$project/dev"
touch "$project/build/build.ninja"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/cmake.log"\n' "$work" > "$tools/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$tools/dpkg-query"
printf '#!/bin/sh\npwd\nprintf "%%s\\n" "$@"\n' > "$project/build/zelvane"
chmod +x "$tools/cmake" "$tools/dpkg-query" "$project/build/zelvane"

out="$(cd "$caller" && PATH="$tools:$PATH" ../project/dev run --scan . 2>&1)"; status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $out"
[ "$out" = "$caller
--scan
." ] || fail "the program did not start in the caller's folder with its arguments: $out"
built="$(cat "$work/cmake.log")"
[[ "$built" =~ ^--build\ build\ -j\ [0-9]+\ --target\ zelvane$ ]] || fail "built more than the program: $built"
echo "dev run: ok"
