#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder and runs each for a share of
# the given seconds, starting from its seed corpus. New inputs and any crash file go to a
# folder beside the build; a finding fails the test with the fuzzer's report, and so does a
# fuzzer that leaves anything in its temporary directory.
set -euo pipefail
source_dir="$1" build_dir="$2" seconds="${3:-30}"

probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "clang with libFuzzer is not available; skipped"
  exit 77
fi

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVANE_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build_dir" --target fuzzers

targets=("$build_dir"/fuzz/*)
share=$((seconds / ${#targets[@]})); [ "$share" -ge 5 ] || share=5
# New inputs and findings stay beside the build, out of the temporary directory checked below.
runs="$build_dir/runs"
rm -rf "$runs"

# Runs one fuzzer with an empty temporary directory of its own, which it must leave empty: a
# private /tmp where the system lets us mount one, so a fuzzer that ignores TMPDIR is caught
# too; otherwise an empty folder named by TMPDIR.
run_leaving_nothing() { # scratch folder, command...
  local scratch="$1"; shift
  # The private /tmp would hide a checkout or build that itself lies under /tmp.
  if [[ "$source_dir" != /tmp/* && "$build_dir" != /tmp/* ]] && unshare --mount true 2>/dev/null; then
    unshare --mount bash -c 'mount -t tmpfs -o mode=1777 fuzz-tmp /tmp || exit 1
      TMPDIR=/tmp "$@" || exit
      left="$(ls -A /tmp)"
      [ -z "$left" ] || { echo "FAIL: left in the temporary directory: $left" >&2; exit 1; }' run "$@"
  else
    TMPDIR="$scratch" "$@"
    local left; left="$(ls -A "$scratch")"
    [ -z "$left" ] || { echo "FAIL: left in the temporary directory: $left" >&2; return 1; }
  fi
}

for target in "${targets[@]}"; do
  name="$(basename "$target")"
  work="$runs/$name"; mkdir -p "$work/corpus" "$work/tmp"
  echo "fuzzing $name for $share s"
  run_leaving_nothing "$work/tmp" "$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$source_dir/Tests/Fixtures/corpus/$name"
done
