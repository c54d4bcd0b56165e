#!/usr/bin/env bash
# Gives the built programs the raw-socket right and starts Corvane.
# The programs run as the calling user; only the capability is raised.
set -euo pipefail
bin="$1"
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

cat <<MSG
The Corvane window is not built yet, so there is nothing to start.
Built so far: the probe engine library (build/release/engine) and its tests (make test).
MSG
