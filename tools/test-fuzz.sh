#!/usr/bin/env bash
# Fuzzes the conversion against the literal reference with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time per
# target (FUZZ_SECONDS, 15 by default: under a minute in all).
#
# A longer run, for example ten minutes per target:
#   FUZZ_SECONDS=600 bash tools/test-fuzz.sh
# Inputs the fuzzer finds are kept in build-fuzz/corpus/; a failing input is
# written to build-fuzz/artifacts/ and can be replayed with
#   build-fuzz/tests/fuzz/fuzz_convert build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake clang libclang-rt-14-dev llvm libgtest-dev libcli11-dev zlib1g-dev
seconds="${FUZZ_SECONDS:-15}"

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPLUMLETS_FUZZ=ON -DPLUMLETS_UI=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_convert fuzz_classify fuzz_entities fuzz_tokenizer fuzz_encoding fuzz_reading fuzz_epub fuzz_pdf fuzz_pdf_reflow

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts
# target, longest input (fuzz_convert may add a chunk of filler in front)
for entry in convert:4096 classify:512 entities:2048 tokenizer:4096 encoding:4096 reading:4096 epub:16384 pdf:16384 pdf_reflow:8192; do
  name="${entry%%:*}" max="${entry##*:}"
  dict=tests/fuzz/htm2txt.dict
  [ "$name" = epub ] && dict=tests/fuzz/epub.dict
  [ "$name" = pdf ] && dict=tests/fuzz/pdf.dict
  [ "$name" = pdf_reflow ] && dict=""
  mkdir -p "build-fuzz/corpus/$name"
  log="build-fuzz/fuzz_$name.log"
  status=0
  "build-fuzz/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max" -timeout=20 \
    ${dict:+-dict="$dict"} -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 \
    "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz_$name found a failing input (see build-fuzz/artifacts/ and $log)"
    exit 1
  fi
  what="no difference from the reference"
  [ "$name" = tokenizer ] && what="the same tokens however the page is cut"
  [ "$name" = reading ] && what="valid UTF-8, the same text however the page is read"
  [ "$name" = epub ] && what="every zip and book ended within the text cap, a book's text valid UTF-8"
  [ "$name" = pdf ] && what="every PDF and content stream read to its end, its runs valid UTF-8"
  [ "$name" = pdf_reflow ] && what="the reflow's blocks nested, their text valid UTF-8"
  echo "fuzz_$name: ${seconds}s, $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs, $what"
done
