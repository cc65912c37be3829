#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with (the tool,
# the libraries, the Python module, the navigation bar demo), skipping the
# update when everything is already present. scripts/setup-tests.sh adds what the tests
# and benchmarks need. Extra package names given as arguments are installed too.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev
  unixodbc-dev odbcinst tdsodbc
  libfmt-dev libcli11-dev libedit-dev
  libicu-dev
  pybind11-dev python3-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev fonts-dejavu-core
  qt6-l10n-tools qt6-tools-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
