#!/usr/bin/env bash
# Prints the path of a Debian 11 (bullseye) root file system, making it first when it is missing.
#
#   scripts/debian-root.sh build   minbase plus g++ (GCC 10), cmake and make: the prebuild is
#                                  compiled in it, so that it needs no glibc newer than 2.31's
#                                  default symbols allow and links GCC 10's C++ runtime
#   scripts/debian-root.sh load    plain minbase: the packed package is loaded in it
#
# Both come from Debian's own packages through debootstrap (installed from Debian when missing),
# checked against the Debian archive keyring. They are kept outside the clone, under
# $QPD_ROOT_CACHE (default /var/cache/quorin-project-detector), so a second run takes no time; a
# root is usable only once its ready mark is written, so an interrupted run starts over. Needs root.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"

kind=${1:-}
case "$kind" in
  build) include=g++,cmake,make ;;
  load) include= ;;
  *) echo "usage: $0 build|load" >&2; exit 2 ;;
esac

cache=${QPD_ROOT_CACHE:-/var/cache/quorin-project-detector}
dir="$cache/bullseye-$kind"
# The recipe is written into the ready mark: changing it makes a new root.
recipe="debootstrap --variant=minbase --include=$include bullseye"

if [ "$(cat "$dir/.qpd-ready" 2>/dev/null)" = "$recipe" ]; then
  echo "$dir"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "debian-root: making $dir needs root (debootstrap and chroot)" >&2
  exit 1
fi

mkdir -p "$cache"
exec 9>"$cache/.lock-$kind"
flock 9
# Another run may have made it while this one waited.
if [ "$(cat "$dir/.qpd-ready" 2>/dev/null)" = "$recipe" ]; then
  echo "$dir"
  exit 0
fi

if ! command -v debootstrap >/dev/null; then
  echo "debian-root: installing debootstrap" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends debootstrap >&2
fi

# The mirror this machine's apt uses, else Debian's own.
mirror=$(sed -n -e 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -v -- '-security' | head -n 1 || true)
mirror=${QPD_DEBIAN_MIRROR:-${mirror:-http://deb.debian.org/debian}}

echo "debian-root: making the Debian 11 $kind root in $dir from $mirror (a few minutes, once)" >&2
rm -rf "$dir" "$dir.partial"
mkdir -p "$cache/debs"
# --force-check-gpg: without the archive keyring, stop rather than take unverified packages.
debootstrap --variant=minbase ${include:+--include="$include"} --cache-dir="$cache/debs" --force-check-gpg \
  bullseye "$dir.partial" "$mirror" >"$cache/debootstrap-$kind.log" 2>&1 || {
  tail -n 20 "$cache/debootstrap-$kind.log" >&2
  echo "debian-root: debootstrap failed (log: $cache/debootstrap-$kind.log)" >&2
  exit 1
}
rm -rf "$dir.partial/var/cache/apt/archives/"*.deb
echo "$recipe" >"$dir.partial/.qpd-ready"
mv "$dir.partial" "$dir"
echo "$dir"
