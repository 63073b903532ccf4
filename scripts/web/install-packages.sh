#!/usr/bin/env bash
# Installs the Debian packages the browser build's libraries need, and only
# those that are missing (the web list beside scripts/install-deps.sh's).
set -euo pipefail
packages=(
  emscripten nodejs make patch xz-utils bzip2
)
# One dpkg-query for all, so that the cached path of build-deps.sh stays quick.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p install ok installed" <<<"$installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
