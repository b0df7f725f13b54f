#!/usr/bin/env bash
# Fuzzes the conversion with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, for a bounded time per target (FUZZ_SECONDS,
# 15 by default). Each target fuzz_NAME has a file tests/fuzz/targets/NAME
# that says its longest input (max), its dictionary (dict) and what a clean
# run proves (what); a new target joins with its file.
#
# A longer run, for example ten minutes per target, or for the books' only:
#   FUZZ_SECONDS=600 bash tools/test-fuzz.sh
#   FUZZ_SECONDS=600 FUZZ_TARGETS=epub bash tools/test-fuzz.sh
# Inputs the fuzzer finds are kept in build-fuzz/corpus/; a failing input is
# written to build-fuzz/artifacts/ and can be replayed with
#   build-fuzz/tests/fuzz/fuzz_convert build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake clang libclang-rt-14-dev llvm libgtest-dev libcli11-dev zlib1g-dev
seconds="${FUZZ_SECONDS:-15}"

names=()
for f in tests/fuzz/targets/*; do
  name="$(basename "$f")"
  case " ${FUZZ_TARGETS:-$name} " in *" $name "*) names+=("$name") ;; esac
done

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPLUMLETS_FUZZ=ON -DPLUMLETS_UI=OFF >/dev/null
cmake --build build-fuzz -j "$PLUMLETS_JOBS" --target "${names[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
for name in "${names[@]}"; do
  max=4096 dict=htm2txt.dict what="no failing input"
  . "tests/fuzz/targets/$name"
  mkdir -p "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name"
  log="build-fuzz/fuzz_$name.log"
  status=0
  "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max" -timeout=20 \
    ${dict:+-dict="tests/fuzz/$dict"} -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz_$name found a failing input (see build-fuzz/artifacts/ and $log)"
    exit 1
  fi
  echo "fuzz_$name: ${seconds}s, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs, $what"
done
