#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes them for SECONDS in all (default
# 60): a third for the picture decoder (DecodePicture, starting from the
# test fixtures), a sixth each for the round trips through our Huffman-only
# Deflate in bands and the PNG writer, for the encoders read back through
# libpng, libjpeg and our decoder, for both keyers through the full-size
# pipeline (whole and in parts on threads), and for the two command lines;
# each starts from its seeds in fuzz/corpus/. All run even when one fails;
# exits non-zero when any finds a crash, a leak, a hang, an allocation past
# its limits, or breaks a rule its target checks (a band that writes past
# its share, a file that does not read back, a part that differs from the
# whole, ...). The input that did it is left in build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
sixth=$((seconds / 6))
picture_seconds=$((seconds - 4 * sixth))
build="$root/build-fuzz"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ "$root/scripts/setup.sh" "$build" -DQUORLIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=(picture_fuzzer deflate_fuzzer encoder_fuzzer keyer_fuzzer command_line_fuzzer)
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts"
failed=0
# fuzz NAME SECONDS SEEDS [FLAGS...]: new inputs go to a corpus of the
# target's own; the fixtures and seeds in the tree are only read.
# -timeout: one input may take at most 10 s (a hang otherwise).
fuzz() {
  local name=$1 time=$2 seeds=$3
  shift 3
  mkdir -p "$build/corpus-$name"
  "$build/${name}_fuzzer" -max_total_time="$time" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$@" "$build/corpus-$name" "$seeds" || failed=1
}
# The picture limits allow 2^28 pixels of 3 bytes each, so a single
# allocation past 1 GiB means a limit has failed.
fuzz picture "$picture_seconds" "$root/tests/data/picture" \
  -rss_limit_mb=3072 -malloc_limit_mb=1100 -max_len=65536 -dict="$root/fuzz/picture.dict"
# The Deflate fuzzer makes at most 1.25 MB of bytes from an input, so no
# allocation comes near 64 MB unless a bound has failed.
fuzz deflate "$sixth" "$root/fuzz/corpus/deflate" -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=70000
# Images of at most 16384 pixels (a wider one is one row high, up to 65536)
# of 4 bytes: well under a megabyte.
fuzz encoder "$sixth" "$root/fuzz/corpus/encoder" -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=20000
# Pictures of at most 64 x 64 pixels keyed on up to 8 threads.
fuzz keyer "$sixth" "$root/fuzz/corpus/keyer" -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=13000
fuzz command_line "$sixth" "$root/fuzz/corpus/command_line" -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=4096 \
  -dict="$root/fuzz/command_line.dict"
exit "$failed"
