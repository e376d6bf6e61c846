#!/usr/bin/env bash
# `vboard run` given careless or hostile command lines: each is refused with
# one line naming the problem and the documented exit code, or runs as asked;
# none crashes, hangs or is silently accepted.
# Usage: HostileCommandLineTest.sh VBOARD PROBE_ELF FIRMWARE_ELF SCRATCH_DIR
set -u
vboard=$1 probe=$2 firmware=$3 scratch=$4
spin=${probe%hello.elf}spin.elf
rm -rf "$scratch" && mkdir -p "$scratch"
failures=0

# expect CODE REGEX [one-line] -- ARGS...: runs vboard, checks its exit code,
# that its stderr matches REGEX and, with one-line, is a single line.
expect() {
  local code=$1 regex=$2 one_line=no
  shift 2
  [ "$1" = one-line ] && { one_line=yes; shift; }
  shift  # --
  local err status
  err=$(timeout 60 "$vboard" "$@" 2>&1 >/dev/null </dev/null)
  status=$?
  local shown="${*:1:6}"
  shown=${shown:0:160}
  if [ "$status" != "$code" ]; then
    echo "FAIL ($shown): exit $status, expected $code; stderr: ${err:0:300}"; failures=$((failures + 1)); return
  fi
  if ! grep -Eq -- "$regex" <<<"$err"; then
    echo "FAIL ($shown): stderr does not match '$regex': ${err:0:300}"; failures=$((failures + 1)); return
  fi
  # The models' warnings about the program's settings are not part of the refusal.
  if [ $one_line = yes ] && [ "$(printf '%s\n' "$err" | grep -vc '^vboard: warning:')" != 1 ]; then
    echo "FAIL ($shown): more than one line: $err"; failures=$((failures + 1)); return
  fi
  echo "ok   ($shown): $code"
}

digits() { head -c "$1" /dev/zero | tr '\0' '7'; }
long_text=$(head -c 30000 /dev/zero | tr '\0' 'x')
huge=$(digits 400)          # far beyond a double's range
mkfifo "$scratch/fifo"

# Long option values: no recursive parsing, no stack overflow.
expect 65 "time limit reached" one-line -- run "$spin" --quiet --console none --timeout-ms 1 --type "$long_text@0.5"
expect 65 "time limit reached" one-line -- run "$spin" --quiet --console none --timeout-ms 1 --type "$long_text"
expect 69 "bad --press" one-line -- run "$probe" --press "S2@$(digits 30000)"
expect 69 "bad --type" one-line -- run "$probe" --type "go@$(digits 30000)"

# Programs that are not regular files: refused at once, nothing read.
expect 68 "/tmp: not a regular file" one-line -- run /tmp
expect 68 "/dev/zero: not a regular file" one-line -- run /dev/zero
expect 68 "fifo: not a regular file" one-line -- run "$scratch/fifo"

# Numbers beyond a double's range, and times beyond the board's clock.
expect 69 "bad --adc" one-line -- run "$probe" --adc "5=$huge"
expect 69 "bad --lidar-distance" one-line -- run "$probe" --lidar-distance "$huge"
expect 69 "bad --lidar-distance" one-line -- run "$probe" --lidar-distance "500@$huge"
expect 69 "bad --ir-distance" one-line -- run "$probe" --ir-distance "300@$huge"
expect 69 "bad --lidar-sweep" one-line -- run "$probe" --lidar-sweep "300:2000:$huge"
expect 69 "bad --press" one-line -- run "$probe" --press "S2@1+$huge"
expect 69 "bad --press" one-line -- run "$probe" --press "S2@999999999+2"
for timeout in inf 1e20 nan 1000000000.5 "$huge" 0; do
  expect 69 "timeout-ms" -- run "$probe" --timeout-ms "$timeout"
done
expect 7 "exited with status 7" -- run "$probe" --timeout-ms 1000000000

# Values that used to be taken silently.
expect 69 "gdb" -- run "$probe" --gdb ''
expect 69 "gdb" -- run "$probe" --gdb 65536
expect 69 "lidar-seed" -- run "$probe" --lidar-seed -1
expect 69 "lidar-seed" -- run "$probe" --lidar-seed 18446744073709551616
expect 7 "exited with status 7" -- run "$probe" --lidar-corrupt 0.5 --lidar-seed 18446744073709551615
expect 69 "lidar-corrupt" -- run "$probe" --lidar-corrupt nan
expect 69 "lidar-corrupt" -- run "$probe" --lidar-corrupt 1.5
expect 69 "expect" -- run "$probe" --expect ''
expect 69 "fail" -- run "$probe" --fail ''
expect 69 "type-pace" -- run "$probe" --type-pace -1

# Output files: a path that cannot be written is refused before the run;
# what is not a regular file is never replaced.
expect 69 "cannot write the trace '/dev/full'" one-line -- run "$probe" --vcd /dev/full
expect 69 "cannot write the trace" one-line -- run "$probe" --vcd "$scratch/missing/trace.vcd"
# (The LCD's files are replaced whole through a rename: a FIFO stands for a
# device here, so that a regression replaces nothing but a scratch file.)
expect 69 "fifo is not a regular file" one-line -- run "$probe" --lcd-png "$scratch/fifo"
expect 69 "fifo is not a regular file" one-line -- run "$firmware" --lcd-text "$scratch/fifo"
expect 69 "cannot write the LCD's text" one-line -- run "$firmware" --lcd-text "$scratch/missing/lcd.txt"
expect 69 "cannot write the LCD's picture" one-line -- run "$firmware" --lcd-png "$scratch/missing/lcd.png"
if [ ! -p "$scratch/fifo" ]; then
  echo "FAIL: the FIFO was replaced"; failures=$((failures + 1))
fi
# A write that fails during the run (the file size limit standing in for a
# full disk) is said at once and stops the run.
(
  trap '' XFSZ
  ulimit -f 16
  expect 71 "cannot write the trace .*stopping" one-line -- run "$firmware" --quiet --console none --timeout-ms 5000 \
    --vcd "$scratch/limited.vcd"
  exit $failures
) || failures=$((failures + 1))

[ $failures -eq 0 ] && echo "all cases behaved" || echo "$failures case(s) failed"
exit $((failures > 0))
