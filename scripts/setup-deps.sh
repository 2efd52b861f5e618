#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config make
  # test and benchmark frameworks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  qtbase5-dev qttools5-dev-tools libtinyxml-dev zlib1g-dev libssl-dev
  gsoap libgsoap-dev libsecret-1-dev libspdlog-dev
  # test peers and tools
  python3 iproute2 socat ncat libc-bin xvfb libxml2-utils python3-spyne python3-zeep
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
