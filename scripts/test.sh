#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's summary line.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
cmake --build "$root/build"
"$root/scripts/fuzz.sh" 30
cd "$root/build"
ctest --output-on-failure -j2
