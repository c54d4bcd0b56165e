# The benchmarks' lab, sourced by the benchmark scripts: tracer -- ROUTERS
# routers in a chain -- target, router SILENT_ROUTER silent (0: none), a TCP
# listener on the target, and, when DELAY_MS is above 0, router 1 holding
# everything it forwards toward the target for DELAY_MS ms. The sourcing
# script sets ROUTERS, SILENT_ROUTER, TCP_PORT, TARGET_ADDR and keep (and,
# for a delay, DELAY_MS, DELAY_LINE and workdir), defines die, and calls
# build_lab; cleanup runs on exit and removes every namespace and the work
# folder.
# shellcheck shell=bash

readonly PREFIX="cvb$$"
readonly NS_TRACER="$PREFIX-tracer"
readonly NS_TARGET="$PREFIX-target"
router_ns() { echo "$PREFIX-r$1"; }

namespaces=()
workdir=""

cleanup() {
  local status=$? ns pid
  trap - EXIT INT TERM
  for ns in "${namespaces[@]}"; do
    # Processes we started inside our own namespaces (the listener, the
    # delay line), by id.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null || true
    done
  done
  for ns in "${namespaces[@]}"; do
    ip netns delete "$ns" 2>/dev/null || true
  done
  if [[ -n $workdir && -d $workdir ]]; then
    if [[ $keep -eq 1 ]]; then
      echo "Trace outputs kept in $workdir"
    else
      rm -rf -- "$workdir"
    fi
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

in_ns() {
  local ns=$1
  shift
  ip netns exec "$ns" "$@"
}

add_ns() {
  ip netns add "$1"
  namespaces+=("$1")
  in_ns "$1" ip link set lo up
}

# Link i joins left node (tracer or router i) to right node (router i+1 or
# target); it is 198.18.i.0/24 with .1 on the left and .2 on the right.
link_left() { if (($1 == 0)); then echo "$NS_TRACER"; else router_ns "$1"; fi; }
link_right() { if (($1 == ROUTERS)); then echo "$NS_TARGET"; else router_ns $(($1 + 1)); fi; }

# The kernel here has no netem, so the delay line (a tun device) holds the
# packets instead. What reaches router 1 from the tracer and is not for router
# 1 itself (the local table comes first) is routed into the tun; the delay
# line writes it back after DELAY_MS with its TTL raised by one, so router 1
# still counts as one hop, and it arrives on the tun and takes the main table
# on to the right. Replies travel back undelayed.
delay_router_1() {
  local ns log tries
  ns=$(router_ns 1)
  log="$workdir/delay-line.log"
  : >"$log"
  in_ns "$ns" "$DELAY_LINE" --dev delay --mode reinject --delay-ms "$DELAY_MS" >"$log" 2>&1 &
  for ((tries = 0; tries < 50; tries++)); do
    grep -q '^ready delay' "$log" && break
    sleep 0.1
  done
  grep -q '^ready delay' "$log" || die "the delay line did not start: $(tr '\n' ' ' <"$log")"
  in_ns "$ns" sysctl -qw net.ipv4.conf.delay.rp_filter=0
  in_ns "$ns" ip link set delay up
  in_ns "$ns" ip route add default dev delay table 100
  in_ns "$ns" ip rule add iif l0 lookup 100
}

build_lab() {
  local i j left right ns
  add_ns "$NS_TRACER"
  for ((i = 1; i <= ROUTERS; i++)); do add_ns "$(router_ns "$i")"; done
  add_ns "$NS_TARGET"

  for ((i = 0; i <= ROUTERS; i++)); do
    left=$(link_left "$i")
    right=$(link_right "$i")
    ip link add "r$i" netns "$left" type veth peer name "l$i" netns "$right"
    in_ns "$left" ip addr add "198.18.$i.1/24" dev "r$i"
    in_ns "$right" ip addr add "198.18.$i.2/24" dev "l$i"
    in_ns "$left" ip link set "r$i" up
    in_ns "$right" ip link set "l$i" up
  done

  # Tracer and target reach the rest of the lab through their one link only.
  in_ns "$NS_TRACER" ip route add 198.18.0.0/15 via 198.18.0.2
  in_ns "$NS_TARGET" ip route add 198.18.0.0/15 via "198.18.$ROUTERS.1"

  # Router i: links left of its own go back through 198.18.(i-1).1, links
  # right of its own go on through 198.18.i.2.
  for ((i = 1; i <= ROUTERS; i++)); do
    ns=$(router_ns "$i")
    for ((j = 0; j < i - 1; j++)); do
      in_ns "$ns" ip route add "198.18.$j.0/24" via "198.18.$((i - 1)).1"
    done
    for ((j = i + 1; j <= ROUTERS; j++)); do
      in_ns "$ns" ip route add "198.18.$j.0/24" via "198.18.$i.2"
    done
    in_ns "$ns" sysctl -qw net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0 \
      net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 \
      "net.ipv4.conf.l$((i - 1)).rp_filter=0" "net.ipv4.conf.r$i.rp_filter=0"
  done
  # The target answers every UDP probe with port unreachable, unthrottled.
  in_ns "$NS_TARGET" sysctl -qw net.ipv4.icmp_ratelimit=0

  # The silent router drops the time-exceeded messages it sends itself.
  if ((SILENT_ROUTER > 0)); then
    in_ns "$(router_ns "$SILENT_ROUTER")" nft -f - <<'EOF'
table ip corvane_bench_silent {
  chain filter_output {
    type filter hook output priority 0; policy accept;
    icmp type time-exceeded drop
  }
}
EOF
  fi

  if ((${DELAY_MS:-0} > 0)); then
    delay_router_1
  fi

  # TCP listener on the target, so TCP probes end on a SYN-ACK.
  in_ns "$NS_TARGET" nc -dlkn "$TARGET_ADDR" "$TCP_PORT" </dev/null >/dev/null 2>&1 &
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    if in_ns "$NS_TARGET" ss -Hltn "sport = :$TCP_PORT" | grep -q .; then
      return 0
    fi
    sleep 0.1
  done
  die "the TCP listener on $TARGET_ADDR:$TCP_PORT did not start"
}

