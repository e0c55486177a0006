#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian 12 machine. Safe to run again:
# it asks apt only for packages that are missing.
set -euo pipefail

# fonts-wqy-microhei draws the Chinese texts; fonts-liberation stands in for Arial, which the forms
# name, with the same widths, so the views lay out as they do on Windows. qt6-translations-l10n
# carries Qt's own catalogues, which put the file dialogs and standard buttons into Chinese.
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-translations-l10n
  libhidapi-dev libbenchmark-dev xvfb xauth fonts-wqy-microhei fonts-liberation socat
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
