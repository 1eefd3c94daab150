#!/usr/bin/env bash
# `cmake --install` into a private folder: the program, the desktop entry
# (which desktop-file-validate accepts), the icon at every theme size, the
# licence, and the command-line tool with its man page when the tree has it.
# Usage: install_tree_test.sh BUILD_DIR HAS_CLI(0|1)
set -euo pipefail
build=$1
has_cli=$2

if ! command -v desktop-file-validate >/dev/null || ! command -v identify >/dev/null; then
  echo "SKIP: desktop-file-validate (desktop-file-utils) and identify (imagemagick) are needed"
  exit 77
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -x "$prefix/bin/quorlin" ] || fail "bin/quorlin missing"
entry=$prefix/share/applications/quorlin.desktop
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
  for line in 'Name=Quorlin' 'Exec=quorlin %F' 'Icon=quorlin' 'Categories=Graphics;' 'Type=Application'; do
    grep -qxF "$line" "$entry" || fail "the entry lacks $line"
  done
  grep -q '^MimeType=.*image/jpeg;.*image/png;' "$entry" || fail "the entry offers no Open with for pictures"
  grep -q '^Comment=' "$entry" || fail "the entry has no English comment"
  grep -q '^Comment\[zh_CN\]=' "$entry" || fail "the entry has no Chinese comment"
else
  fail "share/applications/quorlin.desktop missing"
fi
for size in 16 32 48 64 128; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quorlin.png
  if [ -f "$icon" ]; then
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}x${size} PNG"
  else
    fail "icon ${size}x${size} missing"
  fi
done
grep -q 'Copyright (c) 2026 The Quorlin developers' "$prefix/share/doc/quorlin/LICENSE" || fail "licence missing"
cmp -s "$prefix/share/doc/quorlin/LICENSE" "$prefix/share/doc/quorlin/copyright" || fail "copyright file missing"
if [ "$has_cli" = 1 ]; then
  [ -x "$prefix/bin/quorlin-cli" ] || fail "bin/quorlin-cli missing"
  [ -f "$prefix/share/man/man1/quorlin-cli.1.gz" ] || fail "quorlin-cli.1.gz missing"
  gzip -t "$prefix/share/man/man1/quorlin-cli.1.gz" || fail "quorlin-cli.1.gz is no gzip file"
fi

(cd "$prefix" && find . -type f | sort)
exit "$failed"
