#!/usr/bin/env bash
# The main window's keys and the mode menu in the real program under a
# virtual display (openbox as window manager), in English: `kiruta
# POCKET.DMF`, then the keys 8 (plan view), 0 (front view) and R (the home
# view, fitted), a screenshot after each; then the right button over the
# drawing area opens the mode menu (screenshot), its L key picks the light
# mode, in which a slow drag shows the light's arrow and leaves the camera;
# the
# menu again, its E key picks welding, and a left click on the
# block welds. The drawing area must differ between the plan, the front and
# the home view, come back pixel for pixel to the start-up picture after R,
# and change where the weld went; the camera trace (KIRUTA_TRACE_VIEW) must
# show the angles of each key; then Z and a drag of a rectangle, whose
# frame shows while dragging, zooms into it at the release.
# Screenshots in the test's folder: keys_start.png, keys_8.png, keys_0.png,
# keys_r.png, mode_menu.png, mode_light.png, mode_weld.png, zoom_drag.png,
# zoom_done.png, and the menu in
# Japanese, mode_menu_ja.png.
# Usage: keys_mouse_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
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
mkdir -p "$work"
run="$work/run"
rm -rf "$run"
mkdir -p "$run"
cp "$samples"/* "$run/"
cd "$run" || exit 1
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; exit 1; }
# No sounds: the weld's release sound needs no audio device.
sed -i 's/^SOUND=ON/SOUND=OFF/' kiruta.ini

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
sleep 1
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
# Each screenshot notes the camera of the last rendering paint.
shot() { sleep 0.8; import -window "\$wid" "$work/\$1"; echo "\$1 \$(tail -1 trace.txt 2>/dev/null)" >> cameras.txt; }
shot keys_start.png
xdotool key 8; shot keys_8.png
xdotool key 0; shot keys_0.png
xdotool key r; shot keys_r.png
# The mode menu over the drawing area, its light mode by its mnemonic.
xdotool mousemove --window "\$wid" 700 600; sleep 0.3
xdotool click 3; sleep 0.8
import -window root "$work/mode_menu.png"
xdotool key l; shot mode_light.png
# A slow drag in the light mode turns the light, not the camera.
xdotool mousemove --window "\$wid" 600 450; sleep 0.2
xdotool mousedown 1; sleep 0.2
for x in 620 640 660 680 700; do xdotool mousemove --window "\$wid" \$x 450; sleep 0.1; done
sleep 0.4
# While the button is held the light's arrow shows.
shot mode_light_drag.png
xdotool mouseup 1
sleep 0.5
# Welding, then a click on the block.
xdotool mousemove --window "\$wid" 700 600; sleep 0.3
xdotool click 3; sleep 0.8
xdotool key e; sleep 0.5
xdotool mousemove --window "\$wid" 600 450; sleep 0.3
xdotool click 1; sleep 0.5
xdotool mousemove --window "\$wid" 900 700
shot mode_weld.png
# The zoom rectangle: Z, a drag (its frame while dragging), the release.
xdotool key z; sleep 0.3
xdotool mousemove --window "\$wid" 450 300; sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove --window "\$wid" 550 380; sleep 0.2
xdotool mousemove --window "\$wid" 650 450; sleep 0.5
import -window "\$wid" "$work/zoom_drag.png"
xdotool mouseup 1
xdotool mousemove --window "\$wid" 900 700
shot zoom_done.png
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh

# The menu in Japanese (without the message file), with the palette shown:
# its " XZ (8)" button (fourth row, first column) turns the view as 8 does.
rm -f kiruta.mes
sed -i 's/^\[Save\]/[Save]\nVIEW_P=1/' kiruta.ini
cat > inner_ja.sh <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" POCKET.DMF > program_ja.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
sleep 1
xdotool windowactivate --sync "\$wid" 2>/dev/null
xdotool mousemove --window "\$wid" 700 600; sleep 0.3
xdotool click 3; sleep 0.8
import -window root "$work/mode_menu_ja.png"
xdotool key Escape; sleep 0.3
pal=\$(xdotool search --onlyvisible --name 'メニュー' 2>/dev/null | head -1)
echo "\$pal" > palette_id.txt
if [[ -n \$pal ]]; then
  eval \$(xdotool getwindowgeometry --shell "\$pal")
  import -window root "$work/palette_ja.png"
  import -window "\$wid" "$work/palette_before_ja.png"
  xdotool mousemove --window "\$pal" \$((WIDTH / 8)) \$((HEIGHT * 7 / 10)); sleep 0.2
  xdotool click 1; sleep 1
  import -window "\$wid" "$work/palette_xz_ja.png"
fi
kill -TERM \$pid
wait \$pid
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner_ja.sh

for f in keys_start keys_8 keys_0 keys_r mode_menu mode_light mode_light_drag mode_weld zoom_drag zoom_done mode_menu_ja \
         palette_ja palette_before_ja palette_xz_ja; do
  [[ -f "$work/$f.png" ]] || { echo "no screenshot $f.png"; fail=1; }
done
[[ $fail -eq 0 ]] || exit 1
[[ "$(cat exit_status.txt 2>/dev/null)" == 0 ]] || { echo "exit status: $(cat exit_status.txt 2>/dev/null)"; cat program.log; fail=1; }

# Differing pixels of the drawing area (right of the panel, below the
# status line and the menu bar) between two screenshots.
differ() {
  compare -metric AE -extract 860x700+150+45 "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1
}
check() {  # check A B same|differ [least pixels, 1000]
  local n least=${4:-1000}
  n=$(differ "$1" "$2")
  if [[ ! $n =~ ^[0-9]+$ ]]; then
    echo "$1 / $2: no comparison ($n)"; fail=1; return
  fi
  if [[ $3 == same && $n -ne 0 ]]; then echo "$1 and $2 differ in $n pixels"; fail=1; fi
  if [[ $3 == differ && $n -lt $least ]]; then echo "$1 and $2 differ in only $n pixels"; fail=1; fi
  echo "$1 / $2: $n pixels differ"
}
check keys_start keys_8 differ
check keys_8 keys_0 differ
check keys_0 keys_r differ
check keys_start keys_r same
check keys_r mode_light same
# The light arrow alone: a dotted line of some 200 pixels.
check mode_light mode_light_drag differ 100
check mode_light_drag mode_weld differ
# The frame alone: four thin lines of about 200 by 150 pixels.
check mode_weld zoom_drag differ 500
check mode_weld zoom_done differ
check palette_before_ja palette_xz_ja differ

# The cameras (azimuth, tilt) of the screenshots: 8 is the plan... of XZ
# (0, 90), 0 is XY (0, 0), R the home view of the settings (315, 45); the
# light drag leaves the camera as it was.
camera() { awk -v f="$1.png" '$1 == f { printf "%g %g", $2, $3 }' cameras.txt; }
expect_camera() {
  local got
  got=$(camera "$1")
  if [[ "$got" != "$2" ]]; then echo "$1: camera '$got', expected '$2'"; fail=1; fi
}
expect_camera keys_8 "0 90"
expect_camera keys_0 "0 0"
expect_camera keys_r "315 45"
expect_camera mode_light_drag "315 45"
if [[ "$(camera keys_start)" != "315 45" ]]; then echo "start camera: '$(camera keys_start)'"; fail=1; fi
[[ $fail -eq 0 ]] || cat cameras.txt
exit $fail
