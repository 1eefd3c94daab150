#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes them for SECONDS in all (default
# 60): two thirds for the picture decoder (DecodePicture, starting from the
# test fixtures), one third for the round trips through our Huffman-only
# Deflate in bands and the PNG writer (starting from fuzz/corpus/deflate).
# Both run even when the first fails; exits non-zero when either finds a
# crash, a leak, a hang, an allocation past its limits or, for the Deflate,
# a band that writes past its share or a stream that does not inflate back.
# The input that did it is left in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
deflate_seconds=$((seconds / 3))
picture_seconds=$((seconds - deflate_seconds))
build="$root/build-fuzz"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ "$root/scripts/setup.sh" "$build" -DQUORLIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target picture_fuzzer deflate_fuzzer

# New inputs go to corpora of our own; the fixtures and seeds are only read.
mkdir -p "$build/corpus" "$build/corpus-deflate" "$build/artifacts"
failed=0
# -timeout: one input may take at most 10 s (a hang otherwise);
# -rss_limit_mb / -malloc_limit_mb: the picture limits allow 2^28 pixels of
# 3 bytes each, so a single allocation past 1 GiB means a limit has failed.
"$build/picture_fuzzer" \
  -max_total_time="$picture_seconds" -timeout=10 -rss_limit_mb=3072 -malloc_limit_mb=1100 \
  -max_len=65536 -print_final_stats=1 \
  -dict="$root/fuzz/picture.dict" -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$root/tests/data/picture" || failed=1
# The Deflate fuzzer makes at most 1.25 MB of bytes from an input, so no
# allocation comes near 64 MB unless a bound has failed.
"$build/deflate_fuzzer" \
  -max_total_time="$deflate_seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 \
  -max_len=70000 -print_final_stats=1 -artifact_prefix="$build/artifacts/deflate-" \
  "$build/corpus-deflate" "$root/fuzz/corpus/deflate" || failed=1
exit "$failed"
