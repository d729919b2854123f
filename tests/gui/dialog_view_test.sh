#!/usr/bin/env bash
# The dialog views under a virtual display with a window manager: the
# gallery shows the settings dialogs and the work dialogs in both
# languages (pictures kept in
# WORK_DIR, every text checked against its widget and the font), then dialog
# 227 is answered by a script's click and by a real click on the same radio,
# which must leave the same states; last "10+2.5" is typed into a work
# coordinate and Tab pressed, which must show 12.500; and "37.4" typed as
# the XYZ cut's X maximum must show 37.000 after a real mouse move over the
# dialog.
# Then the real program: the start-up dialog (Options, I) opened from the
# menu over POCKET.DMF, "Position and Size" checked with the keyboard and OK
# by Enter; the flag is in kiruta.ini after the program ends.
# Usage: dialog_view_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work/run"
cp "$samples"/* "$work/run/"
(cd "$work/run" && "$bin/make_sample_workpiece" pocket.nc POCKET.DMF >/dev/null) || { echo "the sample workpiece was not made"; exit 1; }
cd "$work" || exit 1

cat > inner.sh <<INNER
openbox > openbox.log 2>&1 &
wm=\$!
sleep 0.5
"$bin/dialog_view_gallery" "$work" gallery > gallery.log 2>&1
echo \$? > gallery_status.txt
"$bin/dialog_view_gallery" "$work" scripted-click > scripted.log 2>&1
echo \$? > scripted_status.txt
"$bin/dialog_view_gallery" "$work" user-click > user.log 2>&1 &
pid=\$!
# A click the window manager moved the window under is tried again.
for try in 1 2 3 4 5; do
  for i in \$(seq 1 100); do
    [[ -s radio.txt ]] && break
    sleep 0.1
  done
  sleep 0.3
  [[ -s radio.txt ]] || break
  read x y < radio.txt
  xdotool mousemove --sync \$x \$y click 1
  for i in \$(seq 1 20); do
    [[ -s clicked.txt ]] && break
    sleep 0.1
  done
  [[ -s clicked.txt ]] && break
done
wait \$pid
echo \$? > user_status.txt
"$bin/dialog_view_gallery" "$work" user-typing > typing.log 2>&1 &
pid=\$!
for try in 1 2 3 4 5; do
  for i in \$(seq 1 100); do
    [[ -s field.txt ]] && break
    sleep 0.1
  done
  sleep 0.3
  [[ -s field.txt ]] || break
  read x y < field.txt
  xdotool mousemove --sync \$x \$y click 1
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 50 '10+2.5'
  xdotool key Tab
  for i in \$(seq 1 20); do
    [[ -s typed.txt ]] && break
    sleep 0.1
  done
  [[ -s typed.txt ]] && break
done
wait \$pid
echo \$? > typing_status.txt
"$bin/dialog_view_gallery" "$work" user-snap > snap.log 2>&1 &
pid=\$!
for try in 1 2 3 4 5; do
  for i in \$(seq 1 100); do
    [[ -s snap_field.txt && -s snap_move.txt ]] && break
    sleep 0.1
  done
  sleep 0.3
  [[ -s snap_field.txt && -s snap_move.txt ]] || break
  read x y < snap_field.txt
  xdotool mousemove --sync \$x \$y click 1
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 50 '37.4'
  sleep 0.3
  read x y < snap_move.txt
  xdotool mousemove --sync \$x \$y
  xdotool mousemove_relative --sync 0 3
  for i in \$(seq 1 20); do
    [[ -s snapped.txt ]] && break
    sleep 0.1
  done
  [[ -s snapped.txt ]] && break
done
wait \$pid
echo \$? > snap_status.txt
(cd run && exec "$bin/kiruta" POCKET.DMF > program.log 2>&1) &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
sleep 0.5
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
xdotool key --clearmodifiers alt+o; sleep 0.4
xdotool key i
dlg=""
for i in \$(seq 1 50); do
  dlg=\$(xdotool search --onlyvisible --name '^(起動時の状態設定|Initial Condition)\$' 2>/dev/null | head -1)
  [[ -n \$dlg ]] && break
  sleep 0.1
done
[[ -n \$dlg ]] && xdotool getwindowname "\$dlg" > startup_dialog.txt
sleep 0.5
import -window root program_startup_dialog.png
xdotool key space; sleep 0.3
xdotool key Return
for i in \$(seq 1 50); do
  [[ -z \$(xdotool search --onlyvisible --name '^(起動時の状態設定|Initial Condition)\$' 2>/dev/null) ]] && break
  sleep 0.1
done
xdotool search --onlyvisible --name '^(起動時の状態設定|Initial Condition)\$' 2>/dev/null > startup_dialog_after.txt
kill -TERM \$pid
wait \$pid
echo \$? > program_status.txt
kill \$wm 2>/dev/null
wait \$wm 2>/dev/null
INNER
timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh

fail=0
for part in gallery scripted user typing snap; do
  status=$(cat ${part}_status.txt 2>/dev/null || echo none)
  if [[ $status != 0 ]]; then
    echo "$part: exit status $status"
    cat $part.log
    fail=1
  fi
done
for d in 139 155 218 227 234 263 148 159 201 216 219 220 223 224 235 271 272 273 274 275; do
  for lang in ja en; do
    [[ -s dialog_${d}_${lang}.png ]] || { echo "no picture of dialog $d ($lang)"; fail=1; }
  done
done
if [[ ! -s startup_dialog.txt ]]; then
  echo "the real program did not open the start-up dialog from its menu"
  fail=1
fi
if [[ -s startup_dialog_after.txt ]]; then
  echo "the start-up dialog stayed open after Enter"
  fail=1
fi
status=$(cat program_status.txt 2>/dev/null || echo none)
if [[ $status != 0 ]]; then
  echo "program exit status after SIGTERM: $status"; cat run/program.log
  fail=1
fi
if ! grep -q '^DISPLAY=1' run/kiruta.ini; then
  echo "the start-up dialog's \"Position and Size\" did not reach kiruta.ini:"
  grep -A3 '^\[Save\]' run/kiruta.ini
  fail=1
fi
if ! cmp -s scripted.txt clicked.txt; then
  echo "the real click left other states than the scripted one:"
  diff scripted.txt clicked.txt
  fail=1
fi
exit $fail
