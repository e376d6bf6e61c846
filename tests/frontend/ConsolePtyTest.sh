#!/bin/sh
# `vboard run --console pty` driven by socat as the terminal program: socat
# types "hello q" into the pseudo-terminal vboard prints, the echo program
# answers in upper case and says "bye" on 'q'.
#   ConsolePtyTest.sh VBOARD ELF
set -u
vboard=$1 elf=$2
work=$(mktemp -d)
trap 'kill "$board" 2>/dev/null; rm -rf "$work"' EXIT

"$vboard" run "$elf" --console pty --timeout-ms 10000 >"$work/board.out" 2>"$work/board.err" &
board=$!
pty=
for _ in $(seq 100); do
  pty=$(sed -n 's/^vboard: console on \(.*\)$/\1/p' "$work/board.err")
  [ -n "$pty" ] && break
  sleep 0.05
done
[ -n "$pty" ] || { echo "vboard printed no pty:"; cat "$work/board.err"; exit 1; }

# socat stops reading the pty once its own input ends: keep that open until
# vboard is gone.
type_then_wait() {
  sleep 0.2
  printf 'hello q'
  timeout 15 sh -c "while kill -0 $board 2>/dev/null; do sleep 0.05; done"
}
type_then_wait | timeout 20 socat -t 0.5 STDIO "FILE:$pty,raw,echo=0" >"$work/terminal.out"
wait "$board"
status=$?
echo "terminal saw: $(od -c "$work/terminal.out" | head -5)"
cat "$work/board.err"
grep -q "HELLO " "$work/terminal.out" || { echo "no echo on the terminal"; exit 1; }
grep -q "bye" "$work/terminal.out" || { echo "no bye on the terminal"; exit 1; }
[ "$status" -eq 0 ] || { echo "vboard exit status $status"; exit 1; }
