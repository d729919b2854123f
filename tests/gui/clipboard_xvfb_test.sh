#!/usr/bin/env bash
# The clipboard suite on a virtual X display: the Qt back end serves the
# picture it was given and xclip reads it back as "image/png".
# Usage: clipboard_xvfb_test.sh TEST_BINARY
set -uo pipefail
for tool in xvfb-run xclip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
exec xvfb-run -a env QT_QPA_PLATFORM=xcb "$1"
