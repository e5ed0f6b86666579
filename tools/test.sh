#!/usr/bin/env bash
# Sets up and builds, runs each fuzz target briefly on its seed corpus, then
# runs every test headless. The last line counts the test cases that passed
# and failed over all test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null VELMORA_NO_MESSAGE_BOXES=1

bash tools/build.sh
bash tools/fuzz.sh

ctest_status=0
ctest --test-dir build --output-on-failure -j "$jobs" || ctest_status=$?
# Each shard's output stands in ctest's log; add up GoogleTest's own counts.
awk '/^\[  PASSED  \] [0-9]+ test/ { passed += $4 }
     /^\[  FAILED  \] [0-9]+ test/ { failed += $4 }
     END { printf "cases: %d passed, %d failed\n", passed, failed }' build/Testing/Temporary/LastTest.log
exit "$ctest_status"
