#!/usr/bin/env bash
# Builds the core, quorlin-cli and the tests of their threads with
# ThreadSanitizer in build-tsan, and runs those tests: the preview worker
# (requests in bursts, a worker destroyed while it keys), the PNG encoder
# that deflates bands on threads, the batch queue and its memory budget
# (with files that fail under it), and quorlin-cli's workers (a scene that
# fails while they decode, bad files among good ones, outputs that cannot
# be written), whose program is the ThreadSanitizer build too.
# Exits non-zero on the first race, deadlock or failed test. Tests that set
# a memory limit on a process are left out: ThreadSanitizer reserves more
# address space than any such limit allows.
# Usage: scripts/tsan.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-tsan"

if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/setup.sh" "$build" -DQUORLIN_TSAN=ON -DQUORLIN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target preview_tests encode_tests batch_tests cli_program_tests quorlin-cli

# A report stops the program at once with status 66, which every test of a
# run program sees as a wrong status.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
cd "$build"
./preview_tests --gtest_filter='PreviewKeyingTest.*'
./encode_tests --gtest_filter='EncodePicture.PngAndBmp*:EncodePicture.PngBands*'
./batch_tests --gtest_filter='BatchQueue.*:MemoryBudget.*:BatchUnderFaults.*'
./cli_program_tests --gtest_filter='QuorlinCli.ABadFileAmongGoodOnes*:QuorlinCli.AMissingScene*:QuorlinCli.AnUnwritable*:QuorlinCliFaults.*'
echo "ThreadSanitizer: no race in the threaded tests"
