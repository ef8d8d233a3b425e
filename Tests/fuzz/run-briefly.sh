#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder and runs each for a share of
# the given seconds, starting from its seed corpus. New inputs and any crash file go to a
# temporary folder; a finding fails the test with the fuzzer's report.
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
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  work="$probe/$name"; mkdir -p "$work/corpus"
  echo "fuzzing $name for $share s"
  "$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$source_dir/Tests/Fixtures/corpus/$name"
done
