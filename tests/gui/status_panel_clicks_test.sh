#!/usr/bin/env bash
# The status panel clicked in the real program under a virtual display with
# openbox as window manager: `kiruta POCKET.DMF` in a fresh copy of the run
# directory; a click on the Single box and a press on +X held for a second,
# with screenshots before and after (kept in WORK_DIR as panel_*.png). The
# Single box and the X value must change, the other cells of the panel must
# not; then the program ends with SIGTERM.
# Usage: status_panel_clicks_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool import compare openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

rm -rf "$work/panel_run"
mkdir -p "$work/panel_run"
cp "$samples"/* "$work/panel_run/"
cd "$work/panel_run" || exit 1
# No sounds: the clicks are what is tested.
sed -i 's/^SOUND=ON/SOUND=OFF/' kiruta.ini
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; exit 1; }

cat > inner.sh <<INNER
cd "$work/panel_run"
openbox > openbox.log 2>&1 &
wm=\$!
sleep 0.5
"$bin/kiruta" POCKET.DMF > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
echo "\$wid" > wid.txt
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 1
# A box the program opens meanwhile (a command not built yet) is answered.
dismiss() {
  for w in \$(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [[ \$w == \$wid ]] && continue
    name=\$(xdotool getwindowname \$w 2>/dev/null)
    [[ -z \$name ]] && continue
    echo "box: \$name" >> boxes.txt
    xdotool windowactivate --sync \$w key Return 2>/dev/null
    sleep 0.3
  done
}
import -window "\$wid" "$work/panel_before.png"
# Where the client area starts in the window (below the menu bar): the
# controller name's yellow box lies at client y 6.
box=\$(convert "$work/panel_before.png" -crop 140x200+0+0 +repage -fill black +opaque "rgb(255,255,0)" -format "%@" info:)
dy=\$(( \$(echo "\$box" | cut -d+ -f3) - 6 ))
echo "\$dy" > dy.txt
# Single: the middle of the box (48..91, 117..132).
xdotool mousemove --window "\$wid" 69 \$((124 + dy)) click 1
sleep 0.7
dismiss
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
import -window "\$wid" "$work/panel_single.png"
# +X held for a second: the box (5..20, 37..52).
xdotool mousemove --window "\$wid" 12 \$((44 + dy)) mousedown 1
sleep 1
xdotool mouseup 1
sleep 0.5
import -window "\$wid" "$work/panel_jog.png"
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
kill \$wm 2>/dev/null
INNER
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh

fail=0
dy=$(cat dy.txt 2>/dev/null)
if [[ -z $dy || $dy -lt 0 ]]; then echo "the controller name was not found in the screenshot"; exit 1; fi
for f in panel_before panel_single panel_jog; do
  [[ -f "$work/$f.png" ]] || { echo "no screenshot $f.png"; exit 1; }
done
# Pixels that differ between two screenshots inside a client rectangle W H X Y.
differs() {
  local a=$1 b=$2 rect="$3x$4+$5+$(( $6 + dy ))"
  convert "$work/$a.png" -crop "$rect" +repage "$work/panel_run/a.png"
  convert "$work/$b.png" -crop "$rect" +repage "$work/panel_run/b.png"
  compare -metric AE "$work/panel_run/a.png" "$work/panel_run/b.png" null: 2>&1 | cut -d' ' -f1
}
single=$(differs panel_before panel_single 43 15 48 117)
if [[ ${single%.*} -eq 0 ]]; then echo "the Single box did not change after its click"; fail=1; fi
x_value=$(differs panel_single panel_jog 70 15 65 37)
if [[ ${x_value%.*} -eq 0 ]]; then echo "the X value did not change while +X was held"; fail=1; fi
y_value=$(differs panel_single panel_jog 70 30 65 52)
if [[ ${y_value%.*} -ne 0 ]]; then echo "the Y and Z values changed with +X ($y_value pixels)"; fail=1; fi
# The measured data and extents below the stop boxes stay as they were.
rest=$(differs panel_before panel_jog 130 290 5 150)
if [[ ${rest%.*} -ne 0 ]]; then echo "cells below the stop-mode boxes changed ($rest pixels)"; fail=1; fi
status=$(cat exit_status.txt 2>/dev/null || echo none)
if [[ $status != 0 ]]; then echo "exit status after SIGTERM: $status"; cat program.log; fail=1; fi
echo "Single box: $single pixels changed; X value: $x_value pixels changed"
[[ -f boxes.txt ]] && cat boxes.txt
exit $fail
