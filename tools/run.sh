#!/usr/bin/env bash
# Boots the firmware on the virtual board: `make run` calls this after building.
set -euo pipefail
host=$1 target=$2
vboard=$host/board/vboard
elf=$target/firmware/firmware.elf
if [ ! -x "$vboard" ]; then
  echo "run: the virtual board is not built ($vboard is missing)" >&2
  exit 1
fi
echo "run: booting $elf on the virtual board (Ctrl-] quits)"
echo "run: the LCD is drawn to $(dirname "$host")/lcd.png"
exec "$vboard" run "$elf" --lcd-png "$(dirname "$host")/lcd.png" "${@:3}"
