#!/usr/bin/env bash
# Boots the firmware on the virtual board: `make run` calls this after building.
# The lidar sweeps a room from 300 mm out to 2000 mm and back every 4 s, so the
# whole sweep shows twice in the test program's 10 s run; the infrared sensor
# sees a target at 300 mm, well inside its 70 mm to 800 mm range. The board's
# live page is served on loopback, port WEB_PORT (default 8000).
set -euo pipefail
host=$1 target=$2
vboard=$host/board/vboard
elf=$target/firmware/firmware.elf
lcd_png=$(dirname "$host")/lcd.png
lcd_text=$(dirname "$host")/lcd.txt
web_port=${WEB_PORT:-8000}
if [ ! -x "$vboard" ]; then
  echo "run: the virtual board is not built ($vboard is missing)" >&2
  exit 1
fi
echo "run: booting $elf on the virtual board"
echo "run: the LCD is drawn to $lcd_png and its text written to $lcd_text every 100 ms of board time"
echo "run: lidar sweeping 300..2000 mm every 4 s, infrared sensor at 300 mm"
echo "run: Ctrl-B presses S2 (status page on the LCD's bottom half), Ctrl-] quits"
echo "run: open http://127.0.0.1:$web_port/ in a browser to see the board live (another port: make run WEB_PORT=N)"
exec "$vboard" run "$elf" --lcd-png "$lcd_png" --lcd-text "$lcd_text" --lidar-sweep 300:2000:4000 --ir-distance 300 \
  --web "$web_port" "${@:3}"
