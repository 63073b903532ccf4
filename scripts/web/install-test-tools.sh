#!/usr/bin/env bash
# Installs what `make test-web` drives the page with: Debian's chromium, and
# puppeteer-core 24.x from npm into a folder outside the tree (the 25.x line
# needs a newer node than Debian's). Prints that folder's node_modules.
set -euo pipefail
folder=${XDG_CACHE_HOME:-$HOME/.cache}/tessel/web-test
puppeteer_version=24

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
missing=()
[[ -x /usr/bin/chromium ]] || missing+=(chromium)
# A machine may carry a node that brings its own npm; Debian's comes apart.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v python3 >/dev/null || missing+=(python3)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [[ ! -f $folder/node_modules/puppeteer-core/package.json ]] ||
   [[ $(node -p "require('$folder/node_modules/puppeteer-core/package.json').version.split('.')[0]") != "$puppeteer_version" ]]; then
  mkdir -p "$folder"
  # The package brings no browser of its own; chromium is Debian's.
  npm install --prefix "$folder" --no-save --no-audit --no-fund --loglevel=error \
    "puppeteer-core@$puppeteer_version" >&2
fi
echo "$folder/node_modules"
