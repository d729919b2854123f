#!/usr/bin/env bash
# The real program under a virtual display, with no audio device: starts
# `kiruta POCKET.DMF` with "SOUND" on in a fresh copy of the run directory,
# waits for the title, takes a screenshot of the window (kept as
# kiruta_window.png in the test's folder), checks the title, the shaded
# picture and that no second window opened, then ends the program with
# SIGTERM and checks its exit status and the saved settings. The drawing
# area of the screenshot must equal, pixel for pixel, the back buffer of the
# same start-up on the headless back end with the same screen and window
# sizes (kiruta_window_headless.png; differences in kiruta_window_diff.png).
# Usage: kiruta_window_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
# Under the sanitizer build: leaks of the desktop's libraries are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

rm -rf "$work/run"
mkdir -p "$work/run"
cp "$samples"/* "$work/run/"
cd "$work/run" || exit 1
grep -q '^SOUND=ON' kiruta.ini || { echo "the sample settings do not turn SOUND on"; exit 1; }
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; exit 1; }
cp kiruta.ini kiruta.ini.seeded
# The same files for the headless render (the program rewrites its settings).
rm -rf "$work/headless"
mkdir -p "$work/headless"
cp ./* "$work/headless/"
screen_w=1280 screen_h=1024

# The title in the system's own (Japanese) texts, UTF-8 as the window shows it.
expected='VMC-3AX SAMPLE - NCデータ未選択/POCKET.DMF(SAMPLE,FANUC_1000,VMC_3AXIS) ペン色 干渉チェック-YCNS'

cat > inner.sh <<INNER
cd "$work/run"
"$bin/kiruta" POCKET.DMF > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  if [[ -n \$wid ]] && [[ "\$(xdotool getwindowname \$wid)" == "$expected" ]]; then break; fi
  sleep 0.1
done
title=\$(xdotool getwindowname \$wid 2>/dev/null)
echo "\$title" > title.txt
sleep 0.5
import -window "\$wid" "$work/kiruta_window.png"
xdotool getwindowgeometry "\$wid" > geometry.txt 2>&1
xdotool search --onlyvisible --name '.' 2>/dev/null | while read w; do echo "\$w \$(xdotool getwindowname \$w)"; done > windows.txt
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
INNER
timeout 120 xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash inner.sh

fail=0
title=$(cat title.txt 2>/dev/null)
if [[ "$title" != "$expected" ]]; then
  echo "title: '$title'"
  echo "expected: '$expected'"
  fail=1
fi
visible=$(grep -c . windows.txt 2>/dev/null || echo 0)
if [[ $visible -ne 1 ]]; then
  echo "windows open: $visible"; cat windows.txt
  fail=1
fi
status=$(cat exit_status.txt 2>/dev/null || echo none)
if [[ $status != 0 ]]; then
  echo "exit status after SIGTERM: $status"; cat program.log
  fail=1
fi
if cmp -s kiruta.ini kiruta.ini.seeded; then
  echo "kiruta.ini was not saved"
  fail=1
fi
if [[ ! -f "$work/kiruta_window.png" ]]; then
  echo "no screenshot"
  exit 1
fi
# The drawing area: right of the status panel, below the status line.
if ! "$bin/check_window_picture" "$work/kiruta_window.png" 141 16 100000 100000; then
  echo "the drawing area does not show the shaded workpiece (screenshot: $work/kiruta_window.png)"
  fail=1
fi
# The window's client size as the display gave it ("Geometry: 1024x768").
size=$(sed -n 's/^ *Geometry: *\([0-9]*x[0-9]*\).*/\1/p' geometry.txt)
client_w=${size%x*} client_h=${size#*x}
if [[ -z $size ]]; then
  echo "no window geometry:"; cat geometry.txt
  exit 1
fi
rm -f "$work/kiruta_window_headless.png" "$work/kiruta_window_diff.png"
if ! (cd "$work/headless" && "$bin/render_window_picture" "$work/kiruta_window_headless.png" \
        "$screen_w" "$screen_h" "$client_w" "$client_h" POCKET.DMF > render.log 2>&1); then
  echo "the headless render failed:"; cat "$work/headless/render.log"
  fail=1
elif ! "$bin/compare_window_picture" "$work/kiruta_window.png" "$work/kiruta_window_headless.png" \
        141 16 "$client_w" "$client_h" "$work/kiruta_window_diff.png"; then
  echo "the drawing area differs from the headless back buffer of the same view"
  echo "(screenshot $work/kiruta_window.png, back buffer $work/kiruta_window_headless.png," \
       "differences in red: $work/kiruta_window_diff.png)"
  fail=1
fi
exit $fail
