#!/usr/bin/env bash
# check-package.sh [BUILD_DIR]
# The Debian packages (tessel and tessel-tools) as a distribution and a new
# user meet them: lintian, then a fresh Debian 12 root (debootstrap from
# Debian's mirror, kept as a base tarball and unpacked anew for every check)
# where `apt-get install` of both must pull in only Debian's packages, `kva`
# must run and `tessel` must start from the home folder in installed mode.
# Needs root (chroot).
set -euo pipefail
build=${1:-build}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=${CHECK_PACKAGE_BASE:-$build/debian-12-base.tar}
here=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$build"/tessel_*.deb | tail -n 1)
tools_deb=$(ls "$build"/tessel-tools_*.deb | tail -n 1)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

for package in "$deb" "$tools_deb"; do
  echo "== $package: $(stat -c %s "$package") bytes, installed size $(dpkg-deb -f "$package" Installed-Size) KiB"
  dpkg-deb -f "$package" Depends
done
echo "== lintian"
lintian --info "$deb" "$tools_deb" | tee "$build/lintian.txt" || true
if grep -q '^E:' "$build/lintian.txt"; then
  echo "check-package: lintian reports errors" >&2
  exit 1
fi

if [[ ! -f "$base" ]]; then
  echo "== debootstrap bookworm into a base root (once)"
  $sudo rm -rf "$build/debian-12-base"
  $sudo debootstrap --variant=minbase bookworm "$build/debian-12-base" "$mirror"
  $sudo tar -C "$build/debian-12-base" -cf "$base" .
  $sudo rm -rf "$build/debian-12-base"
fi
root=$build/debian-12-root
cleanup() {
  $sudo umount "$root/dev/pts" 2>/dev/null || true
  $sudo umount "$root/proc" 2>/dev/null || true
  $sudo rm -rf --one-file-system "$root"
}
trap cleanup EXIT
cleanup
mkdir -p "$root"
$sudo tar -C "$root" -xf "$base"
$sudo mount -t proc proc "$root/proc"
$sudo mount -t devpts devpts "$root/dev/pts" 2>/dev/null || true   # only quietens apt
$sudo cp /etc/resolv.conf "$root/etc/resolv.conf"
$sudo cp "$deb" "$tools_deb" "$root/tmp/"
$sudo cp "$here/tests/install/game-under-xvfb.sh" "$root/tmp/"
in_root() { $sudo chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== apt-get install ./$(basename "$deb") ./$(basename "$tools_deb") in the fresh root"
in_root apt-get update -qq
in_root dpkg-query -W -f '${Package}\n' | sort >"$build/check-package-before.txt"
in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" "/tmp/$(basename "$tools_deb")" \
  >"$build/check-package-apt.txt"
in_root dpkg-query -W -f '${Package}\n' | sort >"$build/check-package-after.txt"
added=$(comm -13 "$build/check-package-before.txt" "$build/check-package-after.txt")
echo "$(wc -l <<<"$added") packages added, tessel and tessel-tools among them"
# Every package but ours must come from the root's only source, Debian's mirror.
foreign=$(in_root apt-cache policy $added | awk '/^[^ ]/ {pkg=$1} /\*\*\*/ {getline; if ($0 !~ /debian/) print pkg}' | grep -v '^tessel\(-tools\)\?:' || true)
[[ -z "$foreign" ]] || { echo "check-package: not from Debian: $foreign" >&2; exit 1; }

echo "== tessel from a new user's home folder, under Xvfb"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool procps >/dev/null
in_root useradd -m -s /bin/bash player
# A login shell, as a new user gets: its PATH holds /usr/games.
in_root su -l player -c 'tessel --version && kva --version && test -f /usr/share/man/man1/kva.1.gz'
in_root su -l player -c 'source /tmp/game-under-xvfb.sh && start_display &&
  start_game tessel /tmp/tessel.err && wait_game_window && sleep 2 && quit_game' && status=0 || status=$?
echo "exit status $status; stderr:"
$sudo cat "$root/tmp/tessel.err"
$sudo ls -la "$root/home/player/.local/share/tessel/"
[[ $status -eq 0 && $($sudo stat -c %s "$root/home/player/.local/share/tessel/Data.dat") -eq 39220 ]] ||
  { echo "check-package: the installed game did not start and quit in installed mode" >&2; exit 1; }
echo "check-package: all good"
