#!/usr/bin/env bash
# What an idle window costs: the program's start window (the cat in the rail moving, nothing
# scanning) on an X display, its whole-process processor time (every thread's, from
# /proc/PID/stat) over a span, as a share of one core, once with the window active and once
# with another window holding the focus. With a second build, the two alternate, run by run.
# The goal: at most 2 % of one core over a minute.
# A third figure, "bubble", is the active window while the cat's speech bubble shows: the
# pointer rests on the cat, and the few seconds after the bubble has sprung in are measured.
# Usage: bash bench/idle_window.sh DISPLAY BUILD_DIR [OTHER_BUILD_DIR]
#        bash bench/idle_window.sh BUILD_DIR   (as `./dev bench` runs it: on $DISPLAY, if there is one)
#   (SPAN, default 60, the seconds of a run; RUNS, default 3, the runs of each; needs xdotool and xlogo)
set -euo pipefail
if [ -d "${1:-}" ]; then
  if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null || ! command -v xlogo >/dev/null; then
    echo "idle_window: skipped (needs an X display, xdotool and xlogo)"
    exit 0
  fi
  set -- "$DISPLAY" "$@"
fi
display="${1:?usage: idle_window.sh DISPLAY BUILD_DIR [OTHER_BUILD_DIR]}"
builds=("$(cd "${2:?build directory}" && pwd)")
[ -n "${3:-}" ] && builds+=("$(cd "$3" && pwd)")
seconds="${SPAN:-60}"
runs="${RUNS:-3}"
home="$(mktemp -d "${TMPDIR:-/tmp}/zelvane-idle-XXXXXX")"
trap 'rm -rf "$home"' EXIT
ticks="$(getconf CLK_TCK)"

cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One run: "percent" of one core over the span.
measure() { # build focus(active|inactive|bubble)
  DISPLAY="$display" xdotool mousemove 0 0 2>/dev/null || true
  HOME="$home" DISPLAY="$display" "$1/zelvane" >/dev/null 2>&1 &
  local pid=$! other="" span="$seconds"
  sleep 5 # started and settled
  if [ "$2" = bubble ]; then
    # The cat sits at the top of the rail, about 40 by 66 points from the window's corner; the
    # pointer coming in makes it speak, and its line stays 4.2 s.
    local x y
    read -r x y < <(DISPLAY="$display" xdotool search --onlyvisible --name Zelvane getwindowgeometry %1 2>/dev/null |
      awk '/Position/ { split($2, p, ","); print p[1] + 40, p[2] + 66 }')
    DISPLAY="$display" xdotool mousemove "$x" "$y"
    sleep 0.1
    DISPLAY="$display" xdotool mousemove "$((x + 1))" "$((y + 1))"
    sleep 0.9
    span=3
  fi
  if [ "$2" = inactive ]; then
    DISPLAY="$display" xlogo -geometry 40x40+0+0 >/dev/null 2>&1 &
    other=$!
    sleep 1
    DISPLAY="$display" xdotool windowfocus "$(DISPLAY="$display" xdotool search --name xlogo | head -1)" 2>/dev/null || true
    sleep 1
  fi
  local before after
  before="$(cpu "$pid")"
  sleep "$span"
  after="$(cpu "$pid")"
  kill "$pid" ${other:+"$other"} 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$span" 'BEGIN { printf "%.2f\n", (b - a) / t / s * 100 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "idle window, $seconds s a run, $runs runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for focus in active inactive bubble; do
  declare -A figures=()
  for _ in $(seq "$runs"); do
    for build in "${builds[@]}"; do figures[$build]+="$(measure "$build" "$focus") "; done
  done
  for build in "${builds[@]}"; do
    printf '%-8s %-60s median %s %% of one core (runs: %s)\n' "$focus" "$build" \
      "$(tr ' ' '\n' <<<"${figures[$build]}" | sed '/^$/d' | median)" "${figures[$build]}"
  done
  unset figures
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
