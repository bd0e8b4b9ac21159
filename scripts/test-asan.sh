#!/usr/bin/env bash
# Builds the addon with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# the whole test suite (or the test files given) against that build. Node itself is not instrumented, so the compiler's
# sanitizer runtime is preloaded; leak detection is left to scripts/leak-check.js, because Node
# keeps much of its own memory until exit. Any sanitizer report makes the test that caused it
# fail (UBSan does not recover), and the log directory is checked for reports afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

libasan=$(bash scripts/build-asan.sh)

logs=$(mktemp -d "${TMPDIR:-/tmp}/qpd-asan.XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The runtime reaches every process of the run through the environment: the test runner's
# children, the tests' own child processes and worker threads.
export LD_PRELOAD="$libasan${LD_PRELOAD:+:$LD_PRELOAD}"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
export NODE_OPTIONS="--require $root/scripts/sanitized-addon.js${NODE_OPTIONS:+ $NODE_OPTIONS}"
export QPD_SANITIZED_ADDON="$root/build-asan/Release/quorin_project_detector.node"
# Tests that compile native helpers (the fuzz replay) build them with the sanitizers as well.
export QPD_TEST_SANITIZE=1

# Make sure the suite really runs against the sanitizer build.
node -e "require('$root'); if (!require('fs').readFileSync('/proc/self/maps', 'utf8').includes('$QPD_SANITIZED_ADDON')) { console.error('test-asan: the sanitizer build was not loaded'); process.exit(1); }"

status=0
# Arguments name test files to run instead of the whole suite.
node --expose-gc --test --test-concurrency=4 "${@:-test/}" || status=$?

if compgen -G "$logs/*" >/dev/null; then
  echo "test-asan: sanitizer reports:" >&2
  cat "$logs"/* >&2
  status=1
fi
exit $status
