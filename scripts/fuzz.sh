#!/usr/bin/env bash
# Builds the picture decoder's libFuzzer target with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and fuzzes DecodePicture for SECONDS
# (default 60), starting from the test fixtures. Exits non-zero when the
# fuzzer finds a crash, a leak, a hang or an allocation past its limits;
# the input that did it is left in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ "$root/scripts/setup.sh" "$build" -DQUORLIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target picture_fuzzer

# New inputs go to a corpus of our own; the fixtures are only read.
mkdir -p "$build/corpus" "$build/artifacts"
# -timeout: one input may take at most 10 s (a hang otherwise);
# -rss_limit_mb / -malloc_limit_mb: the picture limits allow 2^28 pixels of
# 3 bytes each, so a single allocation past 1 GiB means a limit has failed.
"$build/picture_fuzzer" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -malloc_limit_mb=1100 \
  -max_len=65536 -print_final_stats=1 \
  -dict="$root/fuzz/picture.dict" -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$root/tests/data/picture"
