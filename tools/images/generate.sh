#!/usr/bin/env bash
# Rebuilds the embedded images in resources/ (all but the route map layers in resources/map)
# and tools/images/sources.txt, which says where each came from.
#
# Needs the Tango icon theme (public domain) and Qt SVG, only here, never for the program's
# build; they are installed when missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work="$root/build/images"

missing=()
for p in tango-icon-theme qt6-svg-dev cmake ninja-build g++ qt6-base-dev; do
  [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" == "install ok installed" ]] ||
    missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$here" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work"
"$work/corvane-images" /usr/share/icons/Tango "$root/resources" "$here/sources.txt"
echo "Images written to $root/resources; sources in $here/sources.txt"
