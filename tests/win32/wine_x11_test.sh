#!/usr/bin/env bash
# Runs one Windows test program under Wine on a private X server.
# Usage: wine_x11_test.sh WINE_RUN PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/wine_x11_session.sh" "$1"
shift
"$wine_run" "$@"
