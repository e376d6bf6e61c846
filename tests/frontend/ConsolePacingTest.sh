#!/usr/bin/env bash
# Ten calculator lines for the test program, piped into vboard's console and
# given as one --type text with --type-pace: every line is answered. (At the
# full line rate its 15-character receive FIFO overflows and lines are lost.)
# Usage: ConsolePacingTest.sh VBOARD FIRMWARE_ELF
set -u
vboard=$1 firmware=$2
lines=$(printf '12 30 + =\\r%.0s' 1 2 3 4 5 6 7 8 9 10)
failures=0
answers() { grep -o "12 30 + =42" | wc -l; }

piped=$(printf "$lines" | timeout 120 "$vboard" run "$firmware" --timeout-ms 4000 2>&1 | answers)
typed=$(timeout 120 "$vboard" run "$firmware" --timeout-ms 4000 --console none --type-pace 1 --type "$lines@3000" 2>&1 |
        answers)
for result in "piped:$piped" "typed:$typed"; do
  if [ "${result#*:}" = 10 ]; then echo "ok   ${result%%:*}: 10 of 10 lines answered"
  else echo "FAIL ${result%%:*}: ${result#*:} of 10 lines answered"; failures=$((failures + 1)); fi
done
exit $((failures > 0))
