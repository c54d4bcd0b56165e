#!/usr/bin/env bash
# Benchmarks corvane-trace against the system traceroute on a private lab of
# network namespaces: tracer -- 8 routers in a chain -- target, by default with
# router 4 silent and no added delay.
#
# Usage: sudo tools/bench/trace-bench.sh [-r ROUNDS] [-q PROBES] [-s ROUTER] [-d MS]
#                                        [-c PATH] [-D PATH] [-k] [-h]
#   -r ROUNDS  traces per protocol and program (default 7, or $BENCH_ROUNDS)
#   -q PROBES  probes per hop for both programs (default 2)
#   -s ROUTER  the silent router, 1 to 8 (default 4; 0: none)
#   -d MS      delay everything router 1 forwards toward the target by MS ms
#              (default 0: no delay)
#   -c PATH    the corvane-trace program (default build/bin/corvane-trace);
#              it gets -n when its usage text offers it
#   -D PATH    the delay line program for -d (default build/asan/bin/lab_delay_line)
#   -k         keep the folder with every trace's output
#
# Run `make build` first (and `make build-tests` for -d). Needs root
# (namespaces, raw sockets). Every packet stays inside the lab's own
# namespaces, whose addresses all come from 198.18.0.0/15; the script sends
# nothing to any other address.
set -euo pipefail

readonly ROUTERS=8
readonly TCP_PORT=80
readonly TIMEOUT_MS=1000
readonly MAX_TTL=30
readonly RUN_LIMIT_S=120 # a trace still running after this is stopped and counted as failed
TRACEROUTE_WAIT=$(awk -v ms="$TIMEOUT_MS" 'BEGIN { printf "%g", ms / 1000 }')
readonly TRACEROUTE_WAIT
readonly TARGET_ADDR="198.18.${ROUTERS}.2"
readonly PROTOCOLS=(icmp udp tcp)

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly ROOT

usage() {
  sed -n '/^# Usage:/,/^#$/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
}

die() {
  echo "trace-bench: $*" >&2
  exit 1
}

rounds=${BENCH_ROUNDS:-7}
PROBES=2
SILENT_ROUTER=4
DELAY_MS=0
CORVANE="$ROOT/build/bin/corvane-trace"
DELAY_LINE="$ROOT/build/asan/bin/lab_delay_line"
keep=0
while getopts "r:q:s:d:c:D:kh" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    q) PROBES=$OPTARG ;;
    s) SILENT_ROUTER=$OPTARG ;;
    d) DELAY_MS=$OPTARG ;;
    c) CORVANE=$OPTARG ;;
    D) DELAY_LINE=$OPTARG ;;
    k) keep=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $# -eq 0 ]] || { usage >&2; exit 2; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive whole number, not '$rounds'"
# traceroute takes at most 10 probes per hop.
[[ $PROBES =~ ^([1-9]|10)$ ]] || die "PROBES must be a whole number from 1 to 10, not '$PROBES'"
if ! [[ $SILENT_ROUTER =~ ^[0-9]+$ ]] || ((10#$SILENT_ROUTER > ROUTERS)); then
  die "ROUTER must be a whole number from 0 to $ROUTERS, not '$SILENT_ROUTER'"
fi
if ! [[ $DELAY_MS =~ ^[0-9]{1,5}$ ]] || ((10#$DELAY_MS > 60000)); then
  die "MS must be a whole number of milliseconds from 0 to 60000, not '$DELAY_MS'"
fi
SILENT_ROUTER=$((10#$SILENT_ROUTER)) DELAY_MS=$((10#$DELAY_MS))
readonly PROBES SILENT_ROUTER DELAY_MS CORVANE DELAY_LINE

[[ $(id -u) -eq 0 ]] || die "must run as root (try: sudo $0)"
[[ -x $CORVANE ]] || die "$CORVANE is missing; run 'make build' first or give its path with -c"
if ((DELAY_MS > 0)) && [[ ! -x $DELAY_LINE ]]; then
  die "-d needs the delay line program, but $DELAY_LINE is missing; run 'make build-tests' or give its path with -D"
fi
# Older builds have no -n; without it they look up each hop's name, which
# fails at once in the lab (it has no route to any name server).
corvane_help=$("$CORVANE" -h 2>&1 || true)
corvane_no_names=0
grep -qE -- '\[-n\]|^[[:space:]]+-n[[:space:]]' <<<"$corvane_help" && corvane_no_names=1
readonly corvane_no_names
for tool in ip nft traceroute nc sysctl ss timeout; do
  command -v "$tool" >/dev/null || die "'$tool' is missing; run tools/install-deps.sh"
done

# ---------------------------------------------------------------------------
# Lab

# shellcheck source=tools/bench/bench-lab.sh
source "$ROOT/tools/bench/bench-lab.sh"

# ---------------------------------------------------------------------------
# Runs

# timed_run OUT TIMES CMD...: runs CMD in the tracer namespace with its output
# in OUT; writes "wall user sys" in seconds to TIMES. Bash's `time` reads the
# resource use of the traced program's own process. Returns CMD's exit status.
timed_run() {
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  timeout -k 5 "$RUN_LIMIT_S" ip netns exec "$NS_TRACER" bash -c '
    out=$1 times=$2
    shift 2
    TIMEFORMAT="%3R %3U %3S"
    { time "$@" >"$out" 2>&1; } 2>"$times"' _ "$@"
}

corvane_cmd() {
  local proto=$1
  local -a cmd=("$CORVANE" -P "$proto" -m "$MAX_TTL" -q "$PROBES,$PROBES" -w "$TIMEOUT_MS")
  ((corvane_no_names)) && cmd+=(-n)
  [[ $proto == tcp ]] && cmd+=(-p "$TCP_PORT")
  printf '%s\n' "${cmd[@]}" "$TARGET_ADDR"
}

traceroute_cmd() {
  local proto=$1
  local -a cmd=(traceroute -n -m "$MAX_TTL" -q "$PROBES" -w "$TRACEROUTE_WAIT")
  case $proto in
    icmp) cmd+=(-I) ;;
    udp) cmd+=(-U) ;;
    tcp) cmd+=(-T -p "$TCP_PORT") ;;
  esac
  printf '%s\n' "${cmd[@]}" "$TARGET_ADDR"
}

# A line naming the target address (not as part of a longer one) and "ms".
reached_target() {
  awk -v t="$TARGET_ADDR" '
    {
      line = " " $0 " "
      n = index(line, t)
      if (n && substr(line, n - 1, 1) !~ /[0-9.]/ && substr(line, n + length(t), 1) !~ /[0-9]/ &&
          line ~ /ms/) found = 1
    }
    END { exit !found }' "$1"
}

failures=()

# run_one TOOL PROTO ROUND
run_one() {
  local tool=$1 proto=$2 round=$3 rc=0 wall user sys
  local out="$workdir/$proto-$tool-$round.out" times="$workdir/$proto-$tool-$round.time"
  local -a cmd
  mapfile -t cmd < <("${tool}_cmd" "$proto")
  timed_run "$out" "$times" "${cmd[@]}" || rc=$?
  if ((rc != 0)); then
    if ((rc == 124 || rc == 137)); then
      failures+=("$proto $tool round $round: stopped after ${RUN_LIMIT_S} s (see $out)")
    else
      failures+=("$proto $tool round $round: exit status $rc (see $out)")
    fi
    return
  fi
  if ! reached_target "$out"; then
    failures+=("$proto $tool round $round: output never reached $TARGET_ADDR (see $out)")
    return
  fi
  read -r wall user sys <"$times"
  echo "$wall" >>"$workdir/$proto-$tool.wall"
  awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f\n", u + s }' >>"$workdir/$proto-$tool.cpu"
}

median() {
  [[ -s $1 ]] || { echo "-"; return; }
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f", m }'
}

count() { if [[ -s $1 ]]; then wc -l <"$1"; else echo 0; fi; }

# ---------------------------------------------------------------------------

workdir=$(mktemp -d /tmp/trace-bench.XXXXXX)
started=$SECONDS
if ((SILENT_ROUTER > 0)); then silent="router $SILENT_ROUTER silent"; else silent="no silent router"; fi
if ((DELAY_MS > 0)); then delay="router 1 delays forwarding by $DELAY_MS ms"; else delay="no delay"; fi
echo "Scenario: $PROBES probes per hop, $silent, $delay."
echo "Building the lab: tracer, $ROUTERS routers, target $TARGET_ADDR ..."
build_lab

echo "Tracing $rounds rounds per protocol; $PROBES probes per hop, ${TIMEOUT_MS} ms timeout, max TTL $MAX_TTL."
echo "  corvane-trace: $(corvane_cmd tcp | tr '\n' ' ' | sed "s|$ROOT/||")"
((corvane_no_names)) || echo "    (this corvane-trace has no -n, so it tries a name lookup per hop)"
echo "  traceroute:    $(traceroute_cmd tcp | tr '\n' ' ')"
for ((round = 1; round <= rounds; round++)); do
  for proto in "${PROTOCOLS[@]}"; do
    # Alternate which program goes first, so neither always follows the other.
    if ((round % 2)); then
      run_one corvane "$proto" "$round"
      run_one traceroute "$proto" "$round"
    else
      run_one traceroute "$proto" "$round"
      run_one corvane "$proto" "$round"
    fi
  done
  echo "  round $round/$rounds done ($((SECONDS - started)) s)"
done

echo
echo "Medians over $rounds rounds (wall and CPU = user+sys of the tracing process, seconds):"
printf '%-8s %6s %14s %14s %9s %13s %13s\n' \
  protocol ok corvane-wall traceroute-wall ratio corvane-cpu traceroute-cpu
for proto in "${PROTOCOLS[@]}"; do
  cw=$(median "$workdir/$proto-corvane.wall")
  tw=$(median "$workdir/$proto-traceroute.wall")
  cc=$(median "$workdir/$proto-corvane.cpu")
  tc=$(median "$workdir/$proto-traceroute.cpu")
  ratio=$(awk -v a="$cw" -v b="$tw" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }')
  ok="$(count "$workdir/$proto-corvane.wall")/$(count "$workdir/$proto-traceroute.wall")"
  printf '%-8s %6s %14s %14s %9s %13s %13s\n' "$proto" "$ok" "$cw" "$tw" "$ratio" "$cc" "$tc"
done
echo "(ok = successful runs of corvane-trace/traceroute; ratio = corvane-trace wall / traceroute wall)"
echo
echo "Caveat on waiting: corvane-trace -w $TIMEOUT_MS waits $TIMEOUT_MS ms for each probe. traceroute -w $TRACEROUTE_WAIT"
echo "(max only) sets its 'here' and 'near' factors to zero, so it too waits the full time for an"
echo "unanswered probe; that is the closest match (its default, -w 5,3,10, would shorten waits from"
echo "the round trips of replies already in). traceroute also sends up to 16 probes at once (-N 16),"
echo "so its waits for a silent hop overlap with the probes to the other hops."
echo "Benchmark took $((SECONDS - started)) s."

if ((${#failures[@]})); then
  keep=1
  echo
  echo "FAILED: ${#failures[@]} run(s):" >&2
  for f in "${failures[@]}"; do
    echo "  $f" >&2
    out=${f##*(see }
    out=${out%)}
    [[ -s $out ]] && tail -n 4 "$out" | sed 's/^/      | /' >&2
  done
  exit 1
fi
