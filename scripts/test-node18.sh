#!/usr/bin/env bash
# Runs the test suite (or the test files given) on Node.js 18 against the addon already built
# in build/Release. Node 18 is Debian 12's nodejs package, fetched with `apt-get download` and
# unpacked with `dpkg -x` into build/node18/ (nothing is installed). Debian builds it with a few
# of its JavaScript dependencies (cjs-module-lexer, acorn, undici) kept as files under
# /usr/share/nodejs, a path fixed at build time; the unpacked copies are laid over /usr/share
# in a private mount namespace, so the system is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=$root/build/node18
node=$dir/root/usr/bin/node

if [ ! -x "$node" ]; then
  version=$(apt-cache madison nodejs | awk '$3 ~ /^18\./ { print $3; exit }')
  if [ -z "$version" ]; then
    apt-get update -qq
    version=$(apt-cache madison nodejs | awk '$3 ~ /^18\./ { print $3; exit }')
  fi
  if [ -z "$version" ]; then
    echo "test-node18: no nodejs 18 package in this system's package sources (Debian 12 has one)" >&2
    exit 1
  fi
  rm -rf "$dir" && mkdir -p "$dir/debs"
  (cd "$dir/debs" && apt-get download -qq "nodejs=$version" "libnode108=$version" \
    node-cjs-module-lexer node-acorn node-undici)
  for deb in "$dir"/debs/*.deb; do dpkg -x "$deb" "$dir/root"; done
fi

export LD_LIBRARY_PATH="$dir/root/usr/lib/x86_64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# The tests' child processes run process.execPath; tools started by name (tsc, npm) find this
# node first on PATH.
export PATH="$dir/root/usr/bin:$PATH"
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(test/)
exec unshare --mount --propagation private -- bash -c '
  mount -t overlay overlay -o "lowerdir=$1/root/usr/share:/usr/share" /usr/share
  shift
  node --version
  exec node --expose-gc --test --test-concurrency=4 "$@"' bash "$dir" "${files[@]}"
