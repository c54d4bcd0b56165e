#!/usr/bin/env bash
# Gives the built programs the raw-socket right and starts Corvane.
# The programs run as the calling user; only the capability is raised.
set -euo pipefail
bin="$1"
target="${2:-127.0.0.1}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

for program in corvane corvane-trace; do
  if [[ -x "$bin/$program" ]]; then
    $sudo setcap cap_net_raw+ep "$bin/$program"
  fi
done

if [[ -x "$bin/corvane" ]]; then
  exec "$bin/corvane"
fi

# Until the window exists, the trace driver stands in for it.
echo "The Corvane window is not built yet; tracing $target with $bin/corvane-trace instead."
exec "$bin/corvane-trace" "$target"
