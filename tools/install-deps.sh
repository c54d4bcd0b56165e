#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Corvane need.
# Checks first, so a second run installs nothing.
set -euo pipefail

packages=(
  # build
  make cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # run: raw-socket right, service names
  libcap2-bin netbase
  # network lab of the tests
  iproute2 nftables traceroute iputils-ping procps util-linux
  # benchmark lab: TCP listener on the target
  netcat-openbsd
  # lookup lab: DNS server for reverse names, MX and A records
  dnsmasq-base
  # fuzz harnesses (`make fuzz`): clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # printing tests: printed PDF pages read back as text and pictures
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
