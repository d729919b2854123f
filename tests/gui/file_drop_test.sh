#!/usr/bin/env bash
# Files dropped onto the real window and the file dialogs by keys, under a
# virtual display with openbox. A Qt drag source (drag_source) drags, by
# xdotool's mouse, first a controller and a tool file (copies named
# DROPC.CTL and DROPT.TTL), then a workpiece named with a blank and kana
# ("ワーク 1.DMF") together with pocket.nc: the title names each and no box
# opens. Then Alt+W L opens the load dialog, a typed name and Return load
# "load_me.DMF" (the title names it); Alt+W S opens the save dialog and
# "typed.DMF" is typed and saved: it must equal, byte for byte, the batch
# save of the same file (kiruta -D load_me.DMF -O headless.DMF). Screenshots
# are kept in the work folder: drop_definitions.png, drop_work.png,
# load_dialog.png, loaded.png, save_dialog.png.
# Usage: file_drop_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"

for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
wm=""
command -v openbox >/dev/null && wm=openbox

fail=0
rm -rf "$work"
mkdir -p "$work"
run="$work/run"
mkdir -p "$run"
cp "$samples"/* "$run/"
cd "$run" || exit 1
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF || { echo "the sample workpiece was not made"; exit 1; }
cp POCKET.DMF load_me.DMF
mv POCKET.DMF "ワーク 1.DMF"
cp FANUC_1000.CTL DROPC.CTL
cp SAMPLE.TTL DROPT.TTL
# The batch save of the same file, from a copy of the same settings.
mkdir -p "$work/batch"
cp kiruta.ini load_me.DMF SAMPLE.TTL SAMPLE_HOLDER.ATL FANUC_1000.CTL VMC_3AXIS.MTL "$work/batch/"
(cd "$work/batch" && env -u DISPLAY "$bin/kiruta" -D load_me.DMF -O headless.DMF > batch.log 2>&1) ||
  { echo "the batch save failed:"; cat "$work/batch/batch.log"; fail=1; }

cat > inner.sh <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'VMC-3AX' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
: > drag_list.txt
"$bin/drag_source" "$run/drag_list.txt" > drag.log 2>&1 &
src_pid=\$!
src=""
for i in \$(seq 1 100); do
  src=\$(xdotool search --onlyvisible --name 'kiruta-drag-source' 2>/dev/null | head -1)
  [[ -n \$src ]] && break
  sleep 0.1
done
sleep 0.5
xdotool getwindowname \$wid > title_start.txt
# Counts the visible windows other than the drag source.
windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -v "^\$src\\\$" | wc -l; }
# drag FILES...: press on the source, move onto the main window, release.
drag() {
  printf '%s\n' "\$@" > drag_list.txt
  xdotool mousemove --window \$src 90 70; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  xdotool mousemove --window \$src 110 90; sleep 0.3
  xdotool mousemove --window \$wid 400 300; sleep 0.3
  xdotool mousemove --window \$wid 420 320; sleep 0.3
  xdotool mouseup 1; sleep 1.5
}
drag "$run/DROPC.CTL" "$run/DROPT.TTL"
xdotool getwindowname \$wid > title_definitions.txt
windows > windows_definitions.txt
import -window root "$work/drop_definitions.png"
drag "$run/ワーク 1.DMF" "$run/pocket.nc"
for i in \$(seq 1 50); do
  xdotool getwindowname \$wid | grep -q 'pocket' && break
  sleep 0.1
done
sleep 0.5
xdotool getwindowname \$wid > title_work.txt
windows > windows_work.txt
import -window root "$work/drop_work.png"
# Alt+W L: the load dialog; a typed name and Return.
xdotool windowactivate --sync \$wid 2>/dev/null; sleep 0.3
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key l
for i in \$(seq 1 50); do [[ \$(windows) -ge 2 ]] && break; sleep 0.1; done
sleep 0.8
windows > windows_load_dialog.txt
xdotool type --delay 50 'load_me.DMF'; sleep 0.5
import -window root "$work/load_dialog.png"
xdotool key Return
for i in \$(seq 1 20); do [[ \$(windows) -le 1 ]] && break; sleep 0.1; done
[[ \$(windows) -ge 2 ]] && xdotool key Return
for i in \$(seq 1 80); do
  xdotool getwindowname \$wid | grep -q 'load_me' && break
  sleep 0.1
done
sleep 0.8
xdotool getwindowname \$wid > title_loaded.txt
import -window root "$work/loaded.png"
# Alt+W S: the save dialog; the proposed name replaced by a typed one.
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key s
for i in \$(seq 1 50); do [[ \$(windows) -ge 2 ]] && break; sleep 0.1; done
sleep 0.8
windows > windows_save_dialog.txt
xdotool key ctrl+a; sleep 0.2
xdotool type --delay 50 'typed.DMF'; sleep 0.5
import -window root "$work/save_dialog.png"
xdotool key Return
for i in \$(seq 1 20); do [[ \$(windows) -le 1 ]] && break; sleep 0.1; done
[[ \$(windows) -ge 2 ]] && xdotool key Return
for i in \$(seq 1 80); do [[ -f typed.DMF ]] && break; sleep 0.1; done
sleep 1
windows > windows_end.txt
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
kill \$src_pid 2>/dev/null
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh

expect_title() {  # FILE PATTERN WHAT
  if ! grep -q -- "$2" "$1" 2>/dev/null; then
    echo "$3: the title '$(cat "$1" 2>/dev/null)' does not name '$2'"
    fail=1
  fi
}
expect_windows() {  # FILE COUNT WHAT
  if [[ "$(cat "$1" 2>/dev/null)" != "$2" ]]; then
    echo "$3: $(cat "$1" 2>/dev/null) windows open, expected $2"
    fail=1
  fi
}
expect_title title_definitions.txt 'DROPT,DROPC,' "after the CTL and TTL drop"
expect_windows windows_definitions.txt 1 "after the CTL and TTL drop"
expect_title title_work.txt 'ワーク 1.DMF' "after the workpiece and NC drop"
expect_title title_work.txt 'pocket' "after the workpiece and NC drop"
expect_windows windows_work.txt 1 "after the workpiece and NC drop"
expect_windows windows_load_dialog.txt 2 "Alt+W L"
expect_title title_loaded.txt 'load_me.DMF' "after the load by the dialog"
expect_windows windows_save_dialog.txt 2 "Alt+W S"
expect_windows windows_end.txt 1 "after the save"
if [[ ! -f typed.DMF ]]; then
  echo "typed.DMF was not saved"
  fail=1
elif ! cmp -s typed.DMF "$work/batch/headless.DMF"; then
  echo "typed.DMF differs from the batch save of the same file"
  fail=1
fi
status=$(cat exit_status.txt 2>/dev/null || echo none)
if [[ $status != 0 ]]; then
  echo "exit status after SIGTERM: $status"; cat program.log
  fail=1
fi
for shot in drop_definitions drop_work load_dialog loaded save_dialog; do
  [[ -f "$work/$shot.png" ]] || { echo "no screenshot $shot.png"; fail=1; }
done
# In Japanese (no message file) with "STL CHECK" on: a dropped STL model is
# drawn with its facets in red over the view; the load dialog's Japanese
# texts; Esc cancels it and leaves the work.
ja="$work/run_ja"
mkdir -p "$ja"
cp "$samples"/* "$ja/"
rm -f "$ja/kiruta.mes"
sed -i 's/^SAVE_LEVEL=3/SAVE_LEVEL=3\nSTL CHECK=ON/' "$ja/kiruta.ini"
{
  echo "solid roof"
  facet() { echo " facet normal 0 0 0"; echo "  outer loop"; echo "   vertex $1"; echo "   vertex $2"; echo "   vertex $3"
            echo "  endloop"; echo " endfacet"; }
  facet "0 0 0" "80 0 0" "40 25 15"
  facet "80 0 0" "80 50 0" "40 25 15"
  facet "80 50 0" "0 50 0" "40 25 15"
  facet "0 50 0" "0 0 0" "40 25 15"
  echo "endsolid roof"
} > "$ja/屋根 モデル.stl"
cat > "$ja/inner.sh" <<INNER
cd "$ja"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'VMC-3AX' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
"$bin/drag_source" "$ja/drag_list.txt" > drag.log 2>&1 &
src_pid=\$!
src=""
for i in \$(seq 1 100); do
  src=\$(xdotool search --onlyvisible --name 'kiruta-drag-source' 2>/dev/null | head -1)
  [[ -n \$src ]] && break
  sleep 0.1
done
sleep 0.5
windows() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -v "^\$src\\\$" | wc -l; }
printf '%s\n' "$ja/屋根 モデル.stl" > drag_list.txt
xdotool mousemove --window \$src 90 70; sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove --window \$src 110 90; sleep 0.3
xdotool mousemove --window \$wid 400 300; sleep 0.3
xdotool mousemove --window \$wid 420 320; sleep 0.3
xdotool mouseup 1
for i in \$(seq 1 50); do
  xdotool getwindowname \$wid | grep -q 'stl' && break
  sleep 0.1
done
sleep 0.3
xdotool getwindowname \$wid > title_stl.txt
windows > windows_stl.txt
import -window root "$work/stl_check_ja.png"
xdotool windowactivate --sync \$wid 2>/dev/null; sleep 0.3
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key l
for i in \$(seq 1 50); do [[ \$(windows) -ge 2 ]] && break; sleep 0.1; done
sleep 0.8
windows > windows_dialog.txt
import -window root "$work/load_dialog_ja.png"
xdotool key Escape
for i in \$(seq 1 30); do [[ \$(windows) -le 1 ]] && break; sleep 0.1; done
windows > windows_cancelled.txt
xdotool getwindowname \$wid > title_cancelled.txt
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
kill \$src_pid 2>/dev/null
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
(cd "$ja" && timeout 100 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh)
cd "$ja" || exit 1
expect_title title_stl.txt '屋根 モデル.stl' "Japanese, after the STL drop"
expect_windows windows_stl.txt 1 "Japanese, after the STL drop"
expect_windows windows_dialog.txt 2 "Japanese, Alt+W L"
expect_windows windows_cancelled.txt 1 "Japanese, Esc in the load dialog"
expect_title title_cancelled.txt '屋根 モデル.stl' "Japanese, after the cancelled load"
[[ "$(cat exit_status.txt 2>/dev/null)" == 0 ]] || { echo "Japanese exit status: $(cat exit_status.txt)"; fail=1; }
# The facets' red lines over the view.
red=$(convert "$work/stl_check_ja.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
if [[ -z $red || $red -lt 200 ]]; then
  echo "Japanese: the STL check drew ${red:-no} red pixels over the view (stl_check_ja.png)"
  fail=1
fi
cd "$run" || exit 1
if [[ $fail -ne 0 ]]; then
  echo "titles:"; cat title_*.txt
  echo "program log:"; cat program.log
  echo "drag log:"; cat drag.log
fi
exit $fail
