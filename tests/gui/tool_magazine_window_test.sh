#!/usr/bin/env bash
# The tool magazine window in the real program under a virtual display
# (openbox as window manager), in English: "VIEW_T" on in the settings, the
# program starts with `kiruta POCKET.DMF`; the tool window must open beside
# the main window, lower right, inside the screen, with its title naming the
# tool, the holder state, the tool file and the move pitch. A click on the
# bottom pocket right of the changer turns the carousel (the window's picture
# changes), the close box closes it, and the settings saved at the end have
# "VIEW_T" off. Screenshots kept in the test's folder: tool_magazine_root.png
# (the whole screen), tool_magazine_window.png, tool_magazine_turned.png.
# Usage: tool_magazine_window_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
wm=""
command -v openbox >/dev/null && wm=openbox

fail=0
run="$work/run"
rm -rf "$run"
mkdir -p "$run"
cp "$samples"/* "$run/"
cd "$run" || exit 1
sed -i 's/^\[Save\]$/[Save]\nVIEW_T=1/' kiruta.ini
sed -i 's/^SOUND=ON/SOUND=OFF/' kiruta.ini
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; exit 1; }

cat > inner.sh <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" POCKET.DMF > program.log 2>&1 &
pid=\$!
main=""
tool=""
for i in \$(seq 1 200); do
  main=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  tool=\$(xdotool search --onlyvisible --name 'Move Pitch=' 2>/dev/null | head -1)
  [[ -n \$main && -n \$tool ]] && break
  sleep 0.1
done
sleep 0.8
xdotool getwindowname "\$tool" > tool_title.txt 2>&1
xdotool getwindowgeometry "\$main" > main_geometry.txt 2>&1
xdotool getwindowgeometry "\$tool" > tool_geometry.txt 2>&1
import -window root "$work/tool_magazine_root.png"
import -window "\$tool" "$work/tool_magazine_window.png"
# A pocket of the bottom row: the carousel turns forward.
eval \$(xdotool getwindowgeometry --shell "\$tool")
xdotool mousemove --window "\$tool" \$((WIDTH - 2 * (WIDTH / 11 + 1) - 20)) \$((HEIGHT * 3 / 4 - 20)) click 1
sleep 0.8
import -window "\$tool" "$work/tool_magazine_turned.png"
xdotool windowactivate --sync "\$tool" 2>/dev/null
xdotool key --clearmodifiers alt+F4
sleep 0.8
xdotool search --onlyvisible --name 'Move Pitch=' > tool_after_close.txt 2>/dev/null
kill -TERM \$pid
wait \$pid
echo \$? > status.txt
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash inner.sh

title=$(cat tool_title.txt 2>/dev/null)
echo "tool window title: $title"
want="Ball End mill(Arbor Exists) in "
if [[ $title != "BALL R5(Arbor Exists) in "*"SAMPLE.TTL Move Pitch="* ]]; then
  echo "unexpected tool window title: $title"
  fail=1
fi
: "$want"
cat main_geometry.txt tool_geometry.txt
pos() { sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p' "$1"; }
size() { sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' "$1"; }
read -r mx my < <(pos main_geometry.txt)
read -r mw mh < <(size main_geometry.txt)
read -r tx ty < <(pos tool_geometry.txt)
read -r tw th < <(size tool_geometry.txt)
if [[ -z ${tx:-} || -z ${mx:-} ]]; then
  echo "no geometry"; fail=1
else
  # Inside the main window's lower right part, wholly on the screen.
  # (xdotool gives the client areas; the program places by the frames.)
  if (( tx < mx || ty < my || tx + tw > mx + mw + 40 || ty + th > my + mh + 40 || tx + tw < mx + mw - 40 || ty + th < my + mh - 60 )); then
    echo "the tool window is not at the main window's lower right corner"; fail=1
  fi
  if (( tx + tw > 1600 || ty + th > 1200 || tx < 0 || ty < 0 )); then echo "the tool window leaves the screen"; fail=1; fi
fi
if [[ -f "$work/tool_magazine_window.png" && -f "$work/tool_magazine_turned.png" ]]; then
  diff_pixels=$(compare -metric AE "$work/tool_magazine_window.png" "$work/tool_magazine_turned.png" null: 2>&1)
  echo "pixels changed by the pocket click: $diff_pixels"
  [[ ${diff_pixels%% *} =~ ^[0-9]+$ ]] && (( ${diff_pixels%% *} > 100 )) || { echo "the click did not turn the carousel"; fail=1; }
else
  echo "screenshots missing"; fail=1
fi
if [[ -s tool_after_close.txt ]]; then echo "the close box left the window open"; fail=1; fi
grep -q '^VIEW_T=0' kiruta.ini || { echo "VIEW_T was not saved off:"; grep VIEW_T kiruta.ini; fail=1; }
status=$(cat status.txt 2>/dev/null)
[[ $status == 0 ]] || { echo "exit status: $status"; cat program.log; fail=1; }

# A whole job with the window open: "-X4" cuts pocket.nc into the workpiece
# and stays; its "T2 M06" changes the tool, which the window follows: tool 2
# in use at the changer. Japanese (no message file).
job="$work/job"
rm -rf "$job"
mkdir -p "$job"
cp "$run"/kiruta.ini.orig "$job/kiruta.ini" 2>/dev/null || cp "$samples/kiruta.ini" "$job/kiruta.ini"
cp "$samples"/*.TTL "$samples"/*.ATL "$samples"/*.CTL "$samples"/*.MTL "$samples"/pocket.nc "$job/"
cd "$job" || exit 1
sed -i 's/^\[Save\]$/[Save]\nVIEW_T=1/' kiruta.ini
sed -i 's/^SOUND=ON/SOUND=OFF/' kiruta.ini
cp "$run/POCKET.DMF" .
cat > inner.sh <<INNER
cd "$job"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" -X4 pocket.nc POCKET.DMF > program.log 2>&1 &
pid=\$!
tool=""
for i in \$(seq 1 600); do
  tool=\$(xdotool search --onlyvisible --name 'FLAT D12' 2>/dev/null | head -1)
  [[ -n \$tool ]] && break
  sleep 0.1
done
sleep 1.5
xdotool getwindowname "\$tool" > tool_title.txt 2>&1
import -window root "$work/tool_magazine_job_root.png"
[[ -n \$tool ]] && import -window "\$tool" "$work/tool_magazine_job.png"
kill -TERM \$pid
wait \$pid
echo \$? > status.txt
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash inner.sh
title=$(cat tool_title.txt 2>/dev/null)
echo "tool window title after the job's tool change: $title"
[[ $title == "FLAT D12(保持具定義有り) in "*"SAMPLE.TTL 移動ピッチ="* ]] || { echo "the window did not follow the tool change"; cat program.log; fail=1; }
exit $fail
