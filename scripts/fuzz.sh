#!/usr/bin/env bash
# Builds the fuzzers (fuzz/fuzz_*.cpp) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each for SECONDS (default 60), starting from small sound files made by
# make_fuzz_seeds (and the demo's scenarios) and from the inputs kept under tests/fuzz/<fuzzer>/.
# Fails on a crash, a sanitizer report, an input slower than the time limit or memory past the
# limit; the input that did it is saved under tests/fuzz/<fuzzer>/, to be committed as a
# regression case.
# A new fuzzer is a new fuzz/fuzz_NAME.cpp: it is built and run without touching this script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${NOTADESK_FUZZ_BUILD:-build-fuzz}"
per_input_timeout=10   # seconds one input may take
rss_limit_mb=1024

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ não encontrado (scripts/install-deps.sh)"; exit 1; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DNOTADESK_FUZZ=ON -DNOTADESK_WITH_QT=OFF -DNOTADESK_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzzers -j "${NOTADESK_FUZZ_JOBS:-$(nproc)}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/bin/make_fuzz_seeds" "$seeds"
mkdir -p "$seeds/fuzz_scenario"
cp tools/demo/*.scenario "$seeds/fuzz_scenario/"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
status=0
found=0
for fuzzer in "$build"/bin/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  found=$((found + 1))
  kept="tests/fuzz/$name"      # regression cases, committed
  corpus="$build/corpus/$name"  # what this run grows, thrown away
  mkdir -p "$kept" "$corpus" "$seeds/$name"
  # A dictionary of the format's words: fuzz/<fuzzer>.dict, or one shared by a family
  # (fuzz/fuzz_nfe.dict for fuzz_nfe_entry and fuzz_nfe_freight).
  dict=()
  for d in "fuzz/$name.dict" "fuzz/${name%_*}.dict"; do
    if [ -f "$d" ]; then dict=(-dict="$d"); break; fi
  done
  echo "== $name: ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout="$per_input_timeout" -rss_limit_mb="$rss_limit_mb" \
       -malloc_limit_mb="$rss_limit_mb" -print_final_stats=1 -artifact_prefix="$kept/" "${dict[@]}" \
       "$corpus" "$seeds/$name" "$kept" > "$build/$name.log" 2>&1; then
    echo "fuzz.sh: $name falhou; entrada guardada em $kept/ (registro em $build/$name.log)"
    tail -n 40 "$build/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$name.log" | sed "s/^/  /"
  fi
done
[ "$found" -gt 0 ] || { echo "fuzz.sh: nenhum fuzzer em $build/bin"; exit 1; }
exit "$status"
