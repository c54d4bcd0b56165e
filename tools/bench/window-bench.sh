#!/usr/bin/env bash
# Benchmarks the main window: report tree rebuild and repaint times and latency graph paint
# times on synthetic models, and resident memory over a long continuous trace of a private lab
# route (tracer -- 3 routers -- target), which must stay flat from pass 10 to the last pass.
#
# Usage: sudo tools/bench/window-bench.sh [-n PASSES] [-h]
#   -n PASSES  passes of the continuous trace (default 1000)
#
# Run `make build` first. Needs root (namespaces, raw sockets). Every packet stays inside the
# lab's own namespaces, whose addresses all come from 198.18.0.0/15.
set -euo pipefail

readonly ROUTERS=3
readonly SILENT_ROUTER=0
readonly TCP_PORT=80
readonly TARGET_ADDR="198.18.${ROUTERS}.2"

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly ROOT
readonly BENCH="$ROOT/build/bin/corvane-window-bench"

usage() {
  sed -n '6,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

die() {
  echo "window-bench: $*" >&2
  exit 1
}

passes=1000
keep=0
while getopts "n:h" opt; do
  case $opt in
    n) passes=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $# -eq 0 ]] || { usage >&2; exit 2; }
[[ $passes =~ ^[1-9][0-9]*$ ]] || die "PASSES must be a positive whole number, not '$passes'"
[[ $(id -u) -eq 0 ]] || die "must run as root (try: sudo $0)"
[[ -x $BENCH ]] || die "$BENCH is missing; run 'make build' first"

# shellcheck source=tools/bench/bench-lab.sh
source "$ROOT/tools/bench/bench-lab.sh"

echo "Report tree (synthetic models, offscreen):"
"$BENCH" tree 50
echo "Latency graphs (synthetic models, offscreen):"
"$BENCH" graph 50

echo "Building the lab: tracer, $ROUTERS routers, target $TARGET_ADDR ..."
build_lab
checkpoints=(10)
for n in 100 500 "$passes"; do ((n <= passes && n > 10)) && checkpoints+=("$n"); done
echo "Continuous ICMP trace of $TARGET_ADDR, $passes passes:"
ip netns exec "$NS_TRACER" "$BENCH" passes "$TARGET_ADDR" "$passes" "${checkpoints[@]}"
