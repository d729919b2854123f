#!/usr/bin/env bash
# The picture outputs from the real program's menu under a virtual display
# (openbox as window manager), in Japanese: Workpiece > 画像保存(&I) opens
# the save dialog, a typed name is written as a PNG of the drawing area;
# Workpiece > 印刷(&P) opens the print dialog, Enter prints to Qt's PDF output
# ("KIRUTA2000.pdf" in the current folder): one landscape page titled
# KIRUTA2000; the second print dialog, cancelled with Escape, prints nothing
# more. Screenshots of both dialogs are kept in the work folder.
# Usage: picture_menu_test.sh BIN_DIR SAMPLES_DIR WORK_DIR
set -uo pipefail
bin=$1 samples=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
for tool in xvfb-run xdotool import identify pdfinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
wm=""
command -v openbox >/dev/null && wm=openbox
rm -rf "$work"
mkdir -p "$work/run"
cp "$samples"/* "$work/run/"
cd "$work/run" || exit 1
rm -f kiruta.mes
sed -i 's/^SOUND=ON/SOUND=OFF/' kiruta.ini
"$bin/make_sample_workpiece" pocket.nc POCKET.DMF >/dev/null || { echo "the sample workpiece was not made"; exit 1; }
cat > inner.sh <<INNER
cd "$work/run"
if [[ -n "$wm" ]]; then $wm > wm.log 2>&1 & sleep 0.5; fi
"$bin/kiruta" POCKET.DMF > program.log 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 200); do
  wid=\$(xdotool search --onlyvisible --name 'POCKET.DMF' 2>/dev/null | head -1)
  [[ -n \$wid ]] && break
  sleep 0.1
done
sleep 1.5
xdotool windowactivate --sync "\$wid"; sleep 0.3
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key i; sleep 1.5
import -window root "$work/save_dialog.png"
xdotool type --delay 20 "$work/run/view.png"; sleep 0.3
xdotool key Return; sleep 1.5
xdotool windowactivate --sync "\$wid"; sleep 0.3
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key p; sleep 2
import -window root "$work/print_dialog.png"
xdotool key Return; sleep 2
xdotool windowactivate --sync "\$wid"; sleep 0.3
xdotool key --clearmodifiers alt+w; sleep 0.5
xdotool key p; sleep 2
xdotool key Escape; sleep 1
kill -TERM \$pid
wait \$pid
echo \$? > exit_code.txt
INNER
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash inner.sh
fail=0
size=$(identify -format '%w %h %[bit-depth] %[channels]' view.png 2>/dev/null)
[[ -n $size ]] || { echo "view.png was not written"; fail=1; }
echo "view.png: $size"
[[ $size == *" 8 srgb"* ]] || { echo "view.png is not 8-bit RGB: $size"; fail=1; }
info=$(pdfinfo KIRUTA2000.pdf 2>/dev/null)
grep -q '^Title: *KIRUTA2000' <<<"$info" || { echo "no print job titled KIRUTA2000: $info"; fail=1; }
grep -q '^Pages: *1$' <<<"$info" || { echo "expected one page: $info"; fail=1; }
read -r w h < <(sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' <<<"$info")
[[ -n ${w:-} ]] && awk -v w="$w" -v h="$h" 'BEGIN { exit !(w > h) }' || { echo "the page is not landscape: $w x $h"; fail=1; }
(( fail == 0 )) && echo "picture outputs from the menu: OK"
exit $fail
