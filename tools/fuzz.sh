#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer) into build-fuzz/ and runs each on its seed corpus, then fuzzes it
# for FUZZ_SECONDS (15 by default), all targets side by side. A target that
# finds a crash fails the run and leaves the input in build-fuzz/crashes/.
# The generator starts from FUZZ_SEED (1 by default): a run tries the same
# inputs in the same order on every machine, a slower one only fewer of them,
# so what CI finds, a longer run here finds first.
set -euo pipefail
cd "$(dirname "$0")/.."
ls tests/fuzz/*.cpp >/dev/null 2>&1 || exit 0

# Light optimisation and line tables only: the sanitizers need no more to
# report where a fault is, and the whole game builds twice as fast.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
targets=$(for source in tests/fuzz/*.cpp; do echo "fuzz_$(basename "$source" .cpp)"; done)
# shellcheck disable=SC2086 # one target per word
cmake --build build-fuzz --target $targets

mkdir -p build-fuzz/crashes build-fuzz/runs
rm -f build-fuzz/runs/*.failed
# Targets that open the game's device draw on llvmpipe: one thread of it, no
# shader cache and no sound device keep each process small, and its threads
# few for the leak checker, which stops every thread when it runs.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true ALSOFT_DRIVERS=null
run_target() {
  local name=$1 work
  work=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$work/"
  if build-fuzz/bin/fuzz_"$name" -seed="${FUZZ_SEED:-1}" -max_total_time="${FUZZ_SECONDS:-15}" -print_final_stats=0 \
       -artifact_prefix="$PWD/build-fuzz/crashes/$name-" "$work" >"build-fuzz/runs/$name.log" 2>&1; then
    echo "fuzz: $name: $(tail -n 1 "build-fuzz/runs/$name.log")"
  else
    echo "fuzz: $name FAILED"
    tail -n 40 "build-fuzz/runs/$name.log"
    touch "build-fuzz/runs/$name.failed"
    rm -rf "$work"
    return 1
  fi
  rm -rf "$work"
}
export -f run_target
for source in tests/fuzz/*.cpp; do basename "$source" .cpp; done |
  xargs -P "$(nproc)" -I{} bash -c 'run_target {}' || true
# The leak checker's own thread tracer can fault on a dynamic TLS slot that
# glibc has not filled yet (a library with thread-locals loaded at run time);
# that is no finding of the target, so such a target runs once more without
# the leak checker, still under the address and undefined-behaviour checks.
# Any other failure, or a failure of that second run, fails the run.
failed=0
for marker in build-fuzz/runs/*.failed; do
  [ -e "$marker" ] || continue
  name=$(basename "$marker" .failed)
  rm -f "$marker"
  if grep -q "LeakSanitizer has encountered a fatal error" "build-fuzz/runs/$name.log"; then
    echo "fuzz: $name: the leak checker's tracer faulted; running it again without it"
    rm -f build-fuzz/crashes/"$name"-*
    ASAN_OPTIONS=detect_leaks=0 run_target "$name" || failed=1
  else
    failed=1
  fi
done
exit "$failed"
