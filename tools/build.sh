#!/usr/bin/env bash
# Configures and builds Velmora (and its tests and benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Line tables and function names only (-g1): enough for backtraces, profiles
# and sanitizer reports, and a quarter cheaper to compile and link than full
# debug information. Configure with -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g
# -DNDEBUG" for a build to step through in a debugger.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build build
