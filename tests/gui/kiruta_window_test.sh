#!/usr/bin/env bash
# The real program under a virtual display (openbox as window manager), with
# no audio device, twice: in English with our message file "kiruta.mes" and
# in Japanese without it. Each time it starts `kiruta POCKET.DMF` with
# "SOUND" on in a fresh copy of the run directory, waits for the title,
# takes a screenshot of the window, opens the Machining menu with its arbor
# check popup (check marks), the NC and the Workpiece menus (greying) by
# their Alt keys and keeps each screenshot, picks the arbor radio "No" by
# keys and waits for the title's check letters to change, opens the pitch
# command by keys (Alt+O, P) and closes what it opened with Esc, checks that no
# second window opened, then ends the program with SIGTERM and checks its
# exit status and the saved settings. The drawing widget's part of the
# first screenshot (below the menu bar) must equal, pixel for pixel, the back
# buffer of the same start-up on the headless back end with the same screen
# and widget sizes. Screenshots are kept in the test's folder:
# kiruta_window.png (English), kiruta_window_ja.png, and
# menu_<name>_<en|ja>.png, pitch_<en|ja>.png; the headless back buffers as
# headless_<en|ja>.png, their differences in red as diff_<en|ja>.png.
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
wm=""
command -v openbox >/dev/null && wm=openbox

fail=0
mkdir -p "$work"
screen_w=1280 screen_h=1024

# run_case LANG EXPECTED_TITLE TITLE_AFTER_RADIO SHOT_NAME
run_case() {
  local lang=$1 expected=$2 after=$3 shot=$4
  local run="$work/run_$lang"
  rm -rf "$run"
  mkdir -p "$run"
  cp "$samples"/* "$run/"
  [[ $lang == ja ]] && rm -f "$run/kiruta.mes"
  cd "$run" || return 1
  grep -q '^SOUND=ON' kiruta.ini || { echo "the sample settings do not turn SOUND on"; fail=1; return; }
  "$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; fail=1; return; }
  cp kiruta.ini kiruta.ini.seeded
  # The same files for the headless render (the program rewrites its settings).
  local headless="$work/headless_run_$lang"
  rm -rf "$headless"
  mkdir -p "$headless"
  cp ./* "$headless/"

  cat > inner.sh <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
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
import -window "\$wid" "$work/$shot"
xdotool getwindowgeometry "\$wid" > geometry.txt 2>&1
xdotool search --onlyvisible --name '.' 2>/dev/null | while read w; do echo "\$w \$(xdotool getwindowname \$w)"; done > windows.txt
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
# Machining (Alt+R) and its arbor check popup (A): the radio's check mark.
xdotool key --clearmodifiers alt+r; sleep 0.5
xdotool key a; sleep 0.5
import -window root "$work/menu_machining_$lang.png"
xdotool key Escape; sleep 0.2; xdotool key Escape; sleep 0.2; xdotool key Escape; sleep 0.3
# NC data (Alt+N): the report and the editor are greyed without a program.
xdotool key --clearmodifiers alt+n; sleep 0.5
import -window root "$work/menu_nc_$lang.png"
xdotool key Escape; sleep 0.2; xdotool key Escape; sleep 0.3
# Workpiece (Alt+W): enabled with the loaded workpiece, the difference
# paint greyed without a basic model.
xdotool key --clearmodifiers alt+w; sleep 0.5
import -window root "$work/menu_work_$lang.png"
xdotool key Escape; sleep 0.2; xdotool key Escape; sleep 0.3
# Options (Alt+O), Pitch (P): a window opens over the main window (the
# pitch dialog, or the box that says it is not available yet); Esc closes it.
xdotool key --clearmodifiers alt+o; sleep 0.4
xdotool key p
for i in \$(seq 1 30); do
  n=\$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
  [[ \$n -ge 2 ]] && break
  sleep 0.1
done
sleep 0.3
import -window root "$work/pitch_$lang.png"
xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l > pitch_open.txt
xdotool key Escape
for i in \$(seq 1 30); do
  n=\$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
  [[ \$n -le 1 ]] && break
  sleep 0.1
done
xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l > pitch_closed.txt
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
# The arbor radio "No" by keys: Alt+R, A, N.
xdotool key --clearmodifiers alt+r; sleep 0.4
xdotool key a; sleep 0.4
xdotool key n
for i in \$(seq 1 50); do
  [[ "\$(xdotool getwindowname \$wid)" == "$after" ]] && break
  sleep 0.1
done
xdotool getwindowname \$wid > title_after.txt 2>/dev/null
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
  timeout 120 xvfb-run -a -s "-screen 0 ${screen_w}x${screen_h}x24" bash inner.sh

  local title
  title=$(cat title.txt 2>/dev/null)
  if [[ "$title" != "$expected" ]]; then
    echo "$lang title: '$title'"
    echo "expected: '$expected'"
    fail=1
  fi
  title=$(cat title_after.txt 2>/dev/null)
  if [[ "$title" != "$after" ]]; then
    echo "$lang title after the arbor radio by keys: '$title'"
    echo "expected: '$after'"
    fail=1
  fi
  local visible
  visible=$(grep -c . windows.txt 2>/dev/null || echo 0)
  if [[ $visible -ne 1 ]]; then
    echo "$lang windows open: $visible"; cat windows.txt
    fail=1
  fi
  local status
  status=$(cat exit_status.txt 2>/dev/null || echo none)
  if [[ $status != 0 ]]; then
    echo "$lang exit status after SIGTERM: $status"; cat program.log
    fail=1
  fi
  if cmp -s kiruta.ini kiruta.ini.seeded; then
    echo "$lang kiruta.ini was not saved"
    fail=1
  fi
  if [[ ! -f "$work/$shot" ]]; then
    echo "$lang no screenshot"
    fail=1
    return
  fi
  if [[ "$(cat pitch_open.txt 2>/dev/null)" -lt 2 ]]; then
    echo "$lang: Alt+O, P opened no window over the main window"
    fail=1
  fi
  if [[ "$(cat pitch_closed.txt 2>/dev/null)" -gt 1 ]]; then
    echo "$lang: Esc did not close the pitch window"
    fail=1
  fi
  for m in machining nc work; do
    [[ -f "$work/menu_${m}_$lang.png" ]] || { echo "$lang no screenshot of the $m menu"; fail=1; }
  done
  # The drawing area: right of the status panel, below the status line.
  if ! "$bin/check_window_picture" "$work/$shot" 141 16 100000 100000; then
    echo "$lang: the drawing area does not show the shaded workpiece (screenshot: $work/$shot)"
    fail=1
  fi
  # The drawing widget: below the menu bar, as wide as the window
  # ("Geometry: 1024x768" is the window's client area).
  local size top
  size=$(sed -n 's/^ *Geometry: *\([0-9]*x[0-9]*\).*/\1/p' geometry.txt)
  top=$("$bin/compare_window_picture" --top "$work/$shot")
  if [[ -z $size || -z $top ]]; then
    echo "$lang: no window geometry or widget top:"; cat geometry.txt
    fail=1
    return
  fi
  local view_w=${size%x*} view_h=$((${size#*x} - top))
  local ref="$work/headless_$lang.png" diff="$work/diff_$lang.png"
  rm -f "$ref" "$diff"
  if ! (cd "$headless" && "$bin/render_window_picture" "$ref" "$screen_w" "$screen_h" "$view_w" "$view_h" \
          POCKET.DMF > render.log 2>&1); then
    echo "$lang: the headless render failed:"; cat "$headless/render.log"
    fail=1
  elif ! "$bin/compare_window_picture" --offset "$top" "$work/$shot" "$ref" 141 16 "$view_w" "$view_h" "$diff"; then
    echo "$lang: the drawing area differs from the headless back buffer of the same view"
    echo "(screenshot $work/$shot from row $top, back buffer $ref, differences in red: $diff)"
    fail=1
  fi
}

# The titles, UTF-8 as the window shows them.
run_case en 'VMC-3AX SAMPLE - Not Selected/POCKET.DMF(SAMPLE,FANUC_1000,VMC_3AXIS) Pen ColorCheck-YCNS' \
  'VMC-3AX SAMPLE - Not Selected/POCKET.DMF(SAMPLE,FANUC_1000,VMC_3AXIS) Pen ColorCheck-YNNS' kiruta_window.png
run_case ja 'VMC-3AX SAMPLE - NCデータ未選択/POCKET.DMF(SAMPLE,FANUC_1000,VMC_3AXIS) ペン色 干渉チェック-YCNS' \
  'VMC-3AX SAMPLE - NCデータ未選択/POCKET.DMF(SAMPLE,FANUC_1000,VMC_3AXIS) ペン色 干渉チェック-YNNS' kiruta_window_ja.png
exit $fail
