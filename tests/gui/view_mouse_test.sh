#!/usr/bin/env bash
# Mouse work on the view in the real program under a virtual display
# (1600 x 1000, openbox, the window placed by the settings file). Each case
# starts `kiruta POCKET.DMF` fresh with KIRUTA_TRACE_VIEW naming a trace
# file, takes a screenshot, presses a button with xdotool, warps the mouse
# once, waits 300 ms and releases (turn, tilt, Ctrl zoom, pan), or turns the
# wheel three notches; then at least 10 % of the drawing area's pixels must
# differ in the second screenshot, and the camera traced by the last render
# must equal the drag formulas applied to the one traced before the action
# (zoom to 1e-9 relative). A flick (quick moves and an immediate release)
# must keep the picture changing until a click stops it.
# Screenshots stay in WORK_DIR: <case>_before.png, <case>_after.png,
# flick_a.png, flick_b.png, flick_c.png, flick_d.png.
# Usage: view_mouse_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool import compare convert python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
wm=""
command -v openbox >/dev/null && wm=openbox
fail=0
mkdir -p "$work"

# Pixels that differ between two screenshots inside the drawing area.
differing_pixels() {
  local a=$1 b=$2 x=$3 y=$4 w=$5 h=$6
  convert "$a" -crop "${w}x${h}+${x}+${y}" +repage "$work/crop_a.png"
  convert "$b" -crop "${w}x${h}+${x}+${y}" +repage "$work/crop_b.png"
  compare -metric AE "$work/crop_a.png" "$work/crop_b.png" null: 2>&1 | sed 's/[^0-9.e+].*//'
}

# run_case NAME ACTIONS (xdotool commands run against $wid, one per line)
run_case() {
  local name=$1 actions=$2
  local run="$work/run_$name"
  rm -rf "$run"
  mkdir -p "$run"
  cp "$samples"/* "$run/"
  cd "$run" || return 1
  "$bin/make_sample_workpiece" pocket.nc POCKET.DMF > /dev/null || { echo "$name: no sample workpiece"; fail=1; return; }
  # The window at the top left, 1400 x 900.
  sed -i 's/^DISPLAY=0/DISPLAY=1\nX=0\nY=0\nWIDE=1400\nHEIGHT=900/' kiruta.ini
  cat > inner.sh <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
KIRUTA_TRACE_VIEW="$run/trace.txt" "$bin/kiruta" POCKET.DMF > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
sleep 1.5
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
import -window "\$wid" "$work/${name}_before.png"
xdotool getwindowgeometry "\$wid" > geometry.txt 2>&1
wc -l < trace.txt > trace_before.txt
$actions
sleep 1.0
import -window "\$wid" "$work/${name}_after.png"
kill -TERM \$pid
wait \$pid
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
  timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" bash inner.sh
  for f in "$work/${name}_before.png" "$work/${name}_after.png" trace.txt; do
    [[ -f $f ]] || { echo "$name: $f missing"; cat program.log; fail=1; return; }
  done
  local size top
  size=$(sed -n 's/^ *Geometry: *\([0-9]*x[0-9]*\).*/\1/p' geometry.txt)
  top=$("$bin/compare_window_picture" --top "$work/${name}_before.png")
  local view_w=${size%x*} view_h=$((${size#*x} - top))
  local aw=$((view_w - 141)) ah=$((view_h - 16))
  local changed
  changed=$(differing_pixels "$work/${name}_before.png" "$work/${name}_after.png" 141 $((top + 16)) $aw $ah)
  if ! python3 -c "import sys; sys.exit(0 if float('$changed') >= 0.1 * $aw * $ah else 1)"; then
    echo "$name: only $changed of $((aw * ah)) pixels of the drawing area changed"
    fail=1
  fi
  local n
  n=$(cat trace_before.txt)
  if ! python3 "$here/view_trace_check.py" "$name" trace.txt "$n"; then
    echo "$name: the traced camera does not follow the drag"
    fail=1
  fi
  echo "$name: $changed of $((aw * ah)) pixels changed"
}

# Window coordinates of the press: inside the drawing area.
X=700 Y=450
run_case turn "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool mousedown 1; sleep 0.1
xdotool mousemove --window \$wid $((X + 100)) $Y; sleep 0.3
xdotool mouseup 1"
run_case tilt "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool mousedown 1; sleep 0.1
xdotool mousemove --window \$wid $X $((Y - 100)); sleep 0.3
xdotool mouseup 1"
run_case zoom "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool keydown ctrl; sleep 0.1
xdotool mousedown 1; sleep 0.1
xdotool mousemove --window \$wid $((X + 100)) $Y; sleep 0.3
xdotool mouseup 1; xdotool keyup ctrl"
run_case pan "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool mousedown 1; sleep 0.1
xdotool mousedown 3; sleep 0.1
xdotool mousemove --window \$wid $((X + 150)) $((Y + 90)); sleep 0.3
xdotool mouseup 3; xdotool mouseup 1"
run_case wheel "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool click 4; xdotool click 4; xdotool click 4"
# The flick's release must come within 75 ms of its last move; on a loaded
# machine the program may be descheduled longer, so it gets three tries.
flick_ok=0
for attempt in 1 2 3; do
  rm -f "$work"/flick_?.png
  run_case flick "xdotool mousemove --window \$wid $X $Y; sleep 0.2
xdotool mousedown 1; sleep 0.1
xdotool mousemove --window \$wid $((X + 40)) $Y mousemove --window \$wid $((X + 80)) $Y mouseup 1
sleep 0.3; import -window \$wid $work/flick_a.png; sleep 0.3; import -window \$wid $work/flick_b.png
xdotool click 1; sleep 0.5
import -window \$wid $work/flick_c.png; sleep 0.4; import -window \$wid $work/flick_d.png"
  [[ -f $work/flick_d.png ]] || continue
  top=$("$bin/compare_window_picture" --top "$work/flick_a.png")
  spin=$(differing_pixels "$work/flick_a.png" "$work/flick_b.png" 141 $((top + 16)) 1200 700)
  still=$(differing_pixels "$work/flick_c.png" "$work/flick_d.png" 141 $((top + 16)) 1200 700)
  echo "flick (try $attempt): $spin pixels changed while spinning, $still after the click"
  if python3 -c "import sys; sys.exit(0 if float('$spin') > 10000 and float('$still') == 0 else 1)"; then
    flick_ok=1
    break
  fi
done
if [[ $flick_ok != 1 ]]; then
  echo "flick: the view must keep turning after a flick and stop at a click"
  fail=1
fi
exit $fail
