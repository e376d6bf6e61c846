#!/usr/bin/env bash
# gdb-multiarch debugs a firmware ELF on `vboard run ELF --gdb 0` in batch mode:
# it must stop at main, show plausible registers, step, read the stack and kill.
# Usage: gdb_batch_test.sh VBOARD ELF [FALLBACK_ELF...]  (the first ELF that exists)
set -uo pipefail
vboard=$1
shift
elf=""
for candidate in "$@"; do
  if [ -f "$candidate" ]; then elf=$candidate; break; fi
done
[ -n "$elf" ] || { echo "FAIL: none of these ELFs exists: $*"; exit 1; }
echo "ELF: $elf"

work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- gdb:"; cat "$work/gdb.out" 2>/dev/null; echo "--- vboard stderr:"; cat "$work/vboard.err"; exit 1; }

# Port 0: the stub binds a free port and names it on stderr.
timeout 90 "$vboard" run "$elf" --gdb 0 >"$work/vboard.out" 2>"$work/vboard.err" &
pid=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/.*waiting for GDB on .*:\([0-9][0-9]*\)$/\1/p' "$work/vboard.err")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || fail "vboard ended before listening"
  sleep 0.05
done
[ -n "$port" ] || fail "vboard never said which port it listens on"

timeout 60 "${GDB:-gdb-multiarch}" -batch -nx \
  -ex "set pagination off" -ex "set confirm off" \
  -ex "target remote 127.0.0.1:$port" \
  -ex "break main" -ex "continue" \
  -ex "info registers" \
  -ex 'printf "pc-before=%#x\n", $pc' -ex "monitor cycles" \
  -ex "stepi" \
  -ex 'printf "pc-after=%#x\n", $pc' -ex "monitor cycles" \
  -ex 'printf "main-at=%#x\n", &main' \
  -ex 'x/4wx $sp - 16' -ex 'x/2wx 0' \
  -ex "kill" \
  "$elf" >"$work/gdb.out" 2>&1
gdb_status=$?
[ $gdb_status -eq 0 ] || fail "gdb-multiarch exited with $gdb_status"
wait "$pid"
vboard_status=$?
pid=""
out=$work/gdb.out

grep -q "Breakpoint 1, .*main" "$out" || fail "the breakpoint in main was not hit"
value() { sed -n "s/^$1=\(0x[0-9a-f]*\)$/\1/p" "$out"; }
register() { awk -v name="$1" '$1 == name { print $2; exit }' "$out"; }
pc=$(register pc) sp=$(register sp) xpsr=$(register xpsr)
before=$(value pc-before) after=$(value pc-after) main_at=$(value main-at)
[ -n "$pc" ] && [ -n "$sp" ] && [ -n "$xpsr" ] || fail "info registers lacks pc, sp or xpsr"
# Stopped in main's prologue: past its first instruction, within flash.
(( pc >= main_at && pc < main_at + 256 && pc < 0x20000 )) || fail "pc $pc is not in main ($main_at)"
(( sp >= 0x20200000 && sp <= 0x20208000 && sp % 4 == 0 )) || fail "sp $sp is not in SRAM"
(( (xpsr >> 24 & 1) == 1 )) || fail "xpsr $xpsr lacks the Thumb bit"
[ "$before" = "$pc" ] || fail "pc before stepi ($before) is not the breakpoint's ($pc)"
# One stepi retires one instruction, or enters an exception, which moves pc.
mapfile -t retired < <(sed -n 's/^cycles [0-9]*, instructions \([0-9]*\)$/\1/p' "$out")
[ ${#retired[@]} -eq 2 ] || fail "monitor cycles did not report the instruction counts"
(( retired[1] == retired[0] + 1 || (retired[1] == retired[0] && after != before) )) ||
  fail "stepi retired $(( retired[1] - retired[0] )) instructions, pc $before -> $after"
grep -Eq "^0x2020[0-9a-f]{4}( <[^>]*>)?:([[:space:]]+0x[0-9a-f]{8}){4}$" "$out" || fail "x/4wx below sp printed no words"
# The vector table: an initial stack pointer in SRAM and a Thumb reset entry in flash.
read -r msp_reset reset_entry < <(sed -n 's/^0x0\( <[^>]*>\)\?:[[:space:]]*\(0x[0-9a-f]*\)[[:space:]]*\(0x[0-9a-f]*\)$/\2 \3/p' "$out")
[ -n "$msp_reset" ] || fail "x/2wx 0 printed no vector table"
(( msp_reset > 0x20200000 && msp_reset <= 0x20208000 && (reset_entry & 1) == 1 && reset_entry < 0x20000 )) ||
  fail "vector table reads as $msp_reset $reset_entry"
grep -q "killed" "$out" || fail "kill was not acknowledged"
[ $vboard_status -eq 0 ] || fail "vboard exited with $vboard_status after kill"
echo "PASS: break main at $pc, sp $sp, stepi $before -> $after, vectors $msp_reset $reset_entry"
