#!/bin/sh
# Stands in for an editor: writes each argument it was given on a line of its
# own into the file named by KIRUTA_FAKE_EDITOR_LOG, then a last line "end".
log=${KIRUTA_FAKE_EDITOR_LOG:?}
: > "$log.part"
for a in "$@"; do printf '%s\n' "$a" >> "$log.part"; done
echo end >> "$log.part"
mv "$log.part" "$log"
