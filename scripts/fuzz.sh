#!/usr/bin/env bash
# Builds the fuzz targets of test/fuzz/ with clang's libFuzzer and runs each of them, all at
# once, for SECONDS seconds (default 60):  npm run fuzz -- SECONDS [TARGET...]
# Each target starts from its seed corpus (test/fuzz/corpus/<target>/) and keeps what it learns
# in build-fuzz/corpus/<target>/; inputs that fail go to build-fuzz/artifacts/<target>/. The run
# fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
shift || true
case $seconds in (*[!0-9]*|'') echo "usage: npm run fuzz -- SECONDS [TARGET...]" >&2; exit 2;; esac

fuzzer_lib() { clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null; }
if ! command -v clang++ >/dev/null || [ ! -e "$(fuzzer_lib)" ]; then
  echo "fuzz: installing clang and its runtime libraries" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev >/dev/null
fi

out=$root/build-fuzz
cmake -S test/fuzz -B "$out/build" -DQPD_FUZZ_ENGINE=libfuzzer -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out/build" -j "$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$out"/build/fuzz_*; do [ -x "$exe" ] && targets+=("${exe##*/fuzz_}"); done
fi

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target" "$out/logs"
  seeds=test/fuzz/corpus/$target
  dict=()
  [ -f "test/fuzz/$target.dict" ] && dict=(-dict="test/fuzz/$target.dict")
  # Extra libFuzzer flags of one target, one line (test/fuzz/<target>.flags); they come last,
  # so they override the defaults.
  flags=()
  [ -f "test/fuzz/$target.flags" ] && read -ra flags < "test/fuzz/$target.flags"
  echo "fuzz: $target for ${seconds}s" >&2
  "$out/build/fuzz_$target" "$out/corpus/$target" "$seeds" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target/" "${flags[@]}" >"$out/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$out/logs/$target.log" | cut -d' ' -f2) runs, nothing found" >&2
  else
    status=1
    echo "fuzz: $target FOUND A FAILURE (log: $out/logs/$target.log, inputs: $out/artifacts/$target/)" >&2
    grep -m5 -E 'ERROR|property failed|runtime error' "$out/logs/$target.log" >&2 || true
  fi
done
exit $status
