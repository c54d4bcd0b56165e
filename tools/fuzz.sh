#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang and libFuzzer into build/fuzz and runs
# each for FUZZ_SECONDS (default 15) over a working corpus that starts from its checked-in
# seeds. Prints executions and coverage per harness, and for the reply harnesses whether the
# matching and the conclusion were reached. A crash, a broken invariant or a slow input fails
# the run; its input is left in build/fuzz/artifacts/NAME/ (copy it to
# tests/fuzz/NAME/crashes/ with the fix, so every test run replays it).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-15}
jobs=${JOBS:-$(nproc)}
# The harnesses as tests/fuzz/CMakeLists.txt declares them, so that none is left unfuzzed.
mapfile -t harnesses < <(sed -n 's/^corvane_fuzz_harness(\([a-z_]*\).*/\1/p' \
  "$root/tests/fuzz/CMakeLists.txt")
[[ ${#harnesses[@]} -gt 0 ]] || { echo "no fuzz harnesses found" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_SANITIZE=OFF \
  -DCORVANE_OUTPUT_DIR="$build/bin" >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target "${harnesses[@]/#/fuzz_}" || exit 1

# The functions a reply harness must reach: the mode's matcher and the conclusion.
declare -A reach=(
  [reply_tcp]="vkt_match tcp_port_match vkt_record_reply vkt_conclude"
  [reply_udp]="vkt_match vkt_record_reply vkt_conclude"
  [reply_icmp]="icmp_match vkt_record_reply vkt_conclude"
)

failed=()
printf '%-14s %10s %8s %9s  %s\n' harness executions edges features result
for name in "${harnesses[@]}"; do
  work=$build/work/$name
  artifacts=$build/artifacts/$name
  log=$build/work/$name.log
  mkdir -p "$work" "$artifacts"
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$work" "$root/tests/fuzz/$name/corpus" \
    >"$log" 2>&1
  status=$?
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  result=clean
  if [[ $status -ne 0 ]]; then
    result="FAILED (see $log)"
    failed+=("$name")
  elif [[ -n ${reach[$name]:-} ]]; then
    covered=$("$build/bin/fuzz_$name" -runs=0 -print_coverage=1 "$work" 2>&1 |
      grep '^COVERED_FUNC')
    for fn in ${reach[$name]}; do
      if ! grep -q " ${fn}(" <<<"$covered"; then
        result="FAILED: $fn not reached"
        failed+=("$name")
      fi
    done
    [[ $result == clean ]] && result="clean; reaches ${reach[$name]}"
  fi
  printf '%-14s %10s %8s %9s  %s\n' "$name" "${execs:-?}" "$(awk '{print $2}' <<<"$cov")" \
    "$(awk '{print $4}' <<<"$cov")" "$result"
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
