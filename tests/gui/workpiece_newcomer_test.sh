#!/usr/bin/env bash
# A newcomer's first workpiece in the real program under a virtual display
# (openbox as window manager), by keys only, in English: Alt+N S opens the
# NC program dialog, pocket.nc's path is typed and Return selects it; the
# program asks whether to set the most suitable work (No by Escape), says
# "Please Load Work." (OK by Return); Alt+W D opens the block by two corners with
# the settings' "INITIAL SIZE" and Return defines the block; Alt+R R runs
# the pocket; then Alt+W S is pressed every second until "Save Work" shows,
# new.DMF is typed and Return saves it. The saved file must equal, byte for
# byte, the save of a batch job of the same block and program. While the
# save command has no dialog yet (its box says it is not available), the
# steps up to the run are checked and the comparison is reported as not
# made. Screenshots are kept in the test's folder: nc_dialog.png, question.png,
# load_work.png, block_dialog.png, block.png, cut.png, save.png.
# Usage: workpiece_newcomer_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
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
rm -rf "$work"
mkdir -p "$work"
run="$work/run" batch="$work/batch"
mkdir -p "$run" "$batch"
cp "$samples"/* "$run/"
cp "$samples"/* "$batch/"
grep -q '^INITIAL SIZE=(0,0,-20,100,60,0)' "$run/kiruta.ini" || { echo "the sample settings changed their INITIAL SIZE"; exit 1; }

# The same block and program as a batch job (no display).
(cd "$batch" && "$bin/kiruta" "-D(100,60,0,0,0,-20)" -X2 pocket.nc -O ref.DMF > batch.log 2>&1) ||
  { echo "the batch job failed:"; cat "$batch/batch.log"; exit 1; }

cat > "$run/inner.sh" <<INNER
cd "$run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & wm_pid=\$!; sleep 0.5; fi
"$bin/kiruta" > program.log 2>&1 &
pid=\$!
# wait_window NAME TRIES: the id of a visible window of that name, or nothing.
wait_window() {
  local w=""
  for i in \$(seq 1 \$2); do
    w=\$(xdotool search --onlyvisible --name "\$1" 2>/dev/null | head -1)
    [[ -n \$w ]] && break
    sleep 0.1
  done
  echo "\$w"
}
step() { echo "\$1" >> steps.txt; }
main=""
for i in \$(seq 1 200); do
  main=\$(xdotool search --onlyvisible --name 'VMC-3AX' 2>/dev/null | head -1)
  [[ -n \$main ]] && break
  sleep 0.1
done
sleep 0.5
xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool key --clearmodifiers alt+n; sleep 0.5
xdotool key s
n=\$(wait_window 'NC DATA FILE' 50)
[[ -n \$n ]] && step nc_dialog
sleep 0.5
xdotool type --delay 30 "$run/pocket.nc"
sleep 0.3
import -window root "$work/nc_dialog.png"
xdotool key Return
q=\$(wait_window 'Is the most suitable work set' 200)
[[ -n \$q ]] && step question
sleep 0.3
import -window root "$work/question.png"
xdotool key Escape
l=\$(wait_window 'Please Load Work' 50)
[[ -n \$l ]] && step load_work
sleep 0.3
import -window root "$work/load_work.png"
xdotool key Return
sleep 0.5
wid=\$(xdotool search --onlyvisible --name 'pocket.nc' | head -1)
xdotool windowactivate --sync "\$wid" 2>/dev/null
sleep 0.3
import -window "\$wid" "$work/empty.png"
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key d
d=\$(wait_window 'Define Work by 2-Points' 50)
[[ -n \$d ]] && step block_dialog
sleep 0.3
import -window root "$work/block_dialog.png"
xdotool key Return
for i in \$(seq 1 50); do
  [[ -z \$(xdotool search --onlyvisible --name 'Define Work by 2-Points' 2>/dev/null) ]] && break
  sleep 0.1
done
sleep 1
import -window "\$wid" "$work/block.png"
xdotool key --clearmodifiers alt+r; sleep 0.5
xdotool key r
# The run ends with the tool back at its start: the picture stops changing.
prev=""
for i in \$(seq 1 60); do
  sleep 0.5
  import -window "\$wid" "$work/cut.png"
  sum=\$(md5sum < "$work/cut.png")
  [[ \$sum == \$prev ]] && break
  prev=\$sum
done
step run
# Alt+W S each second until the save dialog shows (or the box that says the
# save is not available yet).
saved=""
for i in \$(seq 1 10); do
  xdotool windowactivate --sync "\$wid" 2>/dev/null
  xdotool key --clearmodifiers alt+w; sleep 0.4
  xdotool key s; sleep 0.6
  s=\$(xdotool search --onlyvisible --name 'Save Work' 2>/dev/null | head -1)
  if [[ -n \$s ]]; then
    import -window root "$work/save.png"
    xdotool type --delay 50 new.DMF
    xdotool key Return
    for k in \$(seq 1 50); do [[ -f new.DMF ]] && break; sleep 0.1; done
    sleep 0.5
    saved=yes
    step saved
    break
  fi
  n=\$(xdotool search --onlyvisible --name 'KIRUTA2000' 2>/dev/null | head -1)
  if [[ -n \$n ]]; then
    import -window root "$work/save.png"
    xdotool key Return
    step save_not_available
    break
  fi
  xdotool key Escape; sleep 0.2; xdotool key Escape
done
kill -TERM \$pid
wait \$pid
echo \$? > exit_status.txt
[[ -n "\${wm_pid:-}" ]] && kill \$wm_pid 2>/dev/null
wait 2>/dev/null
INNER
(cd "$run" && timeout 150 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh)

steps=$(tr '\n' ' ' < "$run/steps.txt" 2>/dev/null)
for s in nc_dialog question load_work block_dialog run; do
  [[ " $steps" == *" $s "* ]] || { echo "step '$s' was not reached (steps: $steps)"; fail=1; }
done
status=$(cat "$run/exit_status.txt" 2>/dev/null || echo none)
[[ $status == 0 ]] || { echo "exit status after SIGTERM: $status"; cat "$run/program.log"; fail=1; }
# The block is shown shaded; the run changed the picture (the pocket).
(cd "$run" && "$bin/check_window_picture" "$work/block.png" 141 16 100000 100000) ||
  { echo "no shaded block after the definition ($work/block.png)"; fail=1; }
if "$bin/compare_window_picture" "$work/block.png" "$work/cut.png" 141 16 1000 700 "$work/cut_diff.png" > /dev/null 2>&1; then
  echo "the run left the picture as it was ($work/cut.png)"
  fail=1
fi
if [[ " $steps" == *" saved "* ]]; then
  if ! cmp "$run/new.DMF" "$batch/ref.DMF"; then
    echo "new.DMF differs from the batch job's save of the same steps"
    fail=1
  fi
elif [[ " $steps" == *" save_not_available "* ]]; then
  echo "NOTE: the workpiece save has no dialog yet; new.DMF was not compared"
else
  echo "neither the save dialog nor its not-available box showed"
  fail=1
fi
exit $fail
