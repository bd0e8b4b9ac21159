#!/usr/bin/env bash
# Builds the addon with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/Release/,
# with debug information for readable reports. Prints the compiler's ASan runtime, which Node
# must preload to load this build.
set -euo pipefail
cd "$(dirname "$0")/.."
libasan=$(g++ -print-file-name=libasan.so)
if [ "$libasan" = libasan.so ] || [ ! -e "$libasan" ]; then
  echo "build-asan: the compiler's AddressSanitizer runtime (libasan.so) is missing" >&2
  exit 1
fi
# Optimised as the normal build; CMakeLists.txt adds debug information under QPD_SANITIZE.
npx cmake-js compile -O build-asan --CDQPD_SANITIZE=ON --log-level error >&2
echo "$libasan"
