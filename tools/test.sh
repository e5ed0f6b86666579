#!/usr/bin/env bash
# Sets up and builds, runs each fuzz target briefly on its seed corpus, then
# runs every test headless (ctest's summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_NO_MESSAGE_BOXES=1

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
  targets=$(for source in tests/fuzz/*.cpp; do echo "fuzz_$(basename "$source" .cpp)"; done)
  # shellcheck disable=SC2086 # one target per word
  cmake --build build-fuzz --target $targets
  for source in tests/fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    work=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$work/"
    echo "fuzz: $name"
    build-fuzz/bin/fuzz_"$name" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=0 "$work" 2>&1 | tail -n 1
    rm -rf "$work"
  done
fi

ctest --test-dir build --output-on-failure -j "$(nproc)"
