#!/usr/bin/env bash
# The virtual board's speed beside QEMU's on the same programs; `make bench`
# runs this after building. Usage: tools/bench.sh HOST_BUILD TARGET_BUILD
#   BENCH_REPEAT=N  runs of each program per simulator, best kept (default 3)
#   BENCH_TURNS=N   runs of the board and of QEMU as a user runs it, taken in
#                   turns, best of each kept (default 9: on a shared machine
#                   either may land in a slow spell, and spells last a while)
set -euo pipefail
host=$1 target=$2
repeat=${BENCH_REPEAT:-3}
turns=${BENCH_TURNS:-9}
programs=(cpu_loop flash_checksum mixed_kernels)
board_speed=$host/bench/board_speed
bench_dir=$target/bench/target
real_clock_hz=80000000
qemu_ns_per_timer_tick=62.5  # nRF51 TIMER0 at 16 MHz; -icount shift=0 runs 1 instruction per ns

[ -x "$board_speed" ] || { echo "bench: $board_speed is not built" >&2; exit 1; }
elfs=()
for p in "${programs[@]}"; do
  for variant in "bench_$p.elf" "bench_${p}_microbit.elf"; do
    [ -f "$bench_dir/$variant" ] || { echo "bench: $bench_dir/$variant is not built" >&2; exit 1; }
  done
  elfs+=("$bench_dir/bench_$p.elf")
done

row_format="%-16s %-8s %12s %12s %8s %9s %10s %9s\n"
zero_wait_rows=$("$board_speed" --repeat "$repeat" --zero-wait-flash "${elfs[@]}" | tail -n +2)
interpreter_rows=$("$board_speed" --repeat "$repeat" --no-jit "${elfs[@]}" | tail -n +2)

# One QEMU run, with -icount shift=0 (MODE icount) or as a user runs it
# (MODE default): prints "<wall seconds> <timer ticks x tick length>", the
# latter the instruction count under -icount only.
qemu_run() {
  local mode=$1 elf=$2 out start end ticks icount=()
  [ "$mode" = icount ] && icount=(-icount shift=0)
  start=$(date +%s.%N)
  out=$(timeout 120 qemu-system-arm -M microbit "${icount[@]}" -nographic -monitor none \
          -semihosting-config enable=on,target=native -kernel "$elf" 2>&1)
  end=$(date +%s.%N)
  ticks=$(sed -n 's/^qemu-timer-ticks \([0-9]*\).*/\1/p' <<<"$out")
  [ -n "$ticks" ] || { echo "bench: QEMU did not finish $elf: $out" >&2; return 1; }
  awk -v s="$start" -v e="$end" -v t="$ticks" -v ns="$qemu_ns_per_timer_tick" \
      'BEGIN { printf "%.3f %.0f\n", e - s, t * ns }'
}

# The best wall time of $repeat QEMU runs in MODE: prints "<wall> <instructions>".
qemu_best() {
  local mode=$1 elf=$2 best_wall="" best_instr="" wall instr
  for _ in $(seq "$repeat"); do
    read -r wall instr <<<"$(qemu_run "$mode" "$elf")"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall best_instr=$instr
    fi
  done
  echo "$best_wall $best_instr"
}

# The board (a row of board_speed) and QEMU as a user runs it, each the best
# of $turns runs taken in turns, so that both see the same spells of a
# shared machine's load: prints the board's row, then QEMU's wall time.
board_and_qemu() {
  local p=$1 best_row="" best_wall="" row wall
  for _ in $(seq "$turns"); do
    row=$("$board_speed" --repeat 1 "$bench_dir/bench_$p.elf" | tail -n +2)
    if [ -z "$best_row" ] || awk -v a="$(awk '{ print $5 }' <<<"$row")" -v b="$(awk '{ print $5 }' <<<"$best_row")"         'BEGIN { exit !(a < b) }'; then
      best_row=$row
    fi
    read -r wall _ <<<"$(qemu_run default "$bench_dir/bench_${p}_microbit.elf")"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
  done
  printf "%s\n%s\n" "$best_row" "$best_wall"
}

speed_table=""
echo "Virtual board speed (best of $repeat runs each, of $turns for vboard and qemu-mb; x_real = the same work's MSPM0 cycles at 80 MHz / wall time)"
printf "$row_format" program sim instructions cycles wall_s MIPS Mcycles/s x_real
for p in "${programs[@]}"; do
  { read -r vrow; read -r default_wall; } <<<"$(board_and_qemu "$p")"
  echo "$vrow"
  awk -v p="$p" '$1 == p' <<<"$zero_wait_rows"
  irow=$(awk -v p="$p" '$1 == p' <<<"$interpreter_rows")
  echo "$irow"
  cycles=$(awk '{ print $4 }' <<<"$vrow")
  # Default mode: same program, same instruction count; only the wall time is its own.
  read -r icount_wall instr <<<"$(qemu_best icount "$bench_dir/bench_${p}_microbit.elf")"
  for mode in default icount; do
    wall=$default_wall label=qemu-mb
    [ "$mode" = icount ] && wall=$icount_wall label=qemu-ic
    awk -v p="$p" -v w="$wall" -v i="$instr" -v c="$cycles" -v hz="$real_clock_hz" -v f="$row_format" -v l="$label" \
      'BEGIN { printf f, p, l, i, "-", sprintf("%.3f", w), sprintf("%.1f", i / w / 1e6), "-", sprintf("%.2f", c / hz / w) }'
  done
  speed_table+=$(awk -v p="$p" -v v="$(awk '{ print $6 }' <<<"$vrow")" -v n="$(awk '{ print $6 }' <<<"$irow")" \
      -v i="$instr" -v dw="$default_wall" -v iw="$icount_wall" \
      'BEGIN { qd = i / dw / 1e6; qi = i / iw / 1e6;
               printf "%-16s %10.1f %10.1f %10.1f %8.2f %10.1f %8.2f\n", p, v, n, qd, v / qd, qi, v / qi }')$'\n'
done
cat <<'NOTE'
qemu-mb: qemu-system-arm -M microbit (a Cortex-M0) as a user runs it, on the same object code linked
         for the microbit's memory map (bench_*_microbit.elf); wall time includes QEMU's own start-up.
qemu-ic: the same with -icount shift=0; its instruction count, read from the nRF51 timer under
         -icount, is the count of both QEMU rows.
vboard: the MSPM0G3507 build (bench_*.elf) on vb::Board, translated blocks as host code; wall time covers the run only.
        Its runs and qemu-mb's take turns, so that a spell of load on a shared machine slows both.
vb-0ws: the same with flash read at zero wait states (vboard: the chip's wait states, prefetch and cache).
vb-int: the interpreter alone (vboard run --no-jit), chip flash timing.
NOTE

echo
"$host/bench/kernel/kernel_bench" "$target/tests/target/kernel/kernel_bench.elf"

echo
app_out=$("$host/bench/app/app_bench" --repeat "$repeat" "$target/firmware/firmware.elf")
echo "$app_out"
# The 10 s run after the launch, with the chip's flash timing (the first report).
app_run_wall=$(sed -n 's/^ *the 10 s run alone: \([0-9.]*\) s wall.*/\1/p' <<<"$app_out" | head -n 1)
app_mips=$(sed -n 's/^ *the 10 s run alone: .* \([0-9.]*\) MIPS .*/\1/p' <<<"$app_out" | head -n 1)

echo
"$host/bench/stack/stack_bench" "$target/firmware/firmware.elf"

echo
echo "Instructions per second (MIPS; vboard and qemu best of $turns in turns, the others of $repeat; vboard with the chip's flash timing; ratio = vboard / QEMU)"
printf "%-16s %10s %10s %10s %8s %10s %8s\n" program vboard interp qemu ratio qemu-ic ratio-ic
printf "%s" "$speed_table"
printf "%-16s %10s %10s %10s %8s %10s %8s\n" "app (10 s run)" "${app_mips:--}" - - - - -
echo "app: the 10 s run after the launch (a press of S2, the command lab2), ${app_run_wall:--} s of wall time."
echo "mixed_kernels: the kinds of work CoreMark mixes (a linked list, matrices, a state machine, CRC-16),"
echo "written for this board; CoreMark itself is neither in this repository nor in Debian."
echo "qemu: QEMU's microbit board as a user runs it; qemu-ic: with -icount shift=0. QEMU has no model of"
echo "the application's board, so its row has vboard's figure only; interp: vboard run --no-jit."

echo
NODE_PATH=$host/web/node_modules node bench/web/web_speed.js "$host/board/vboard" "$target/firmware/firmware.elf" 10000 "$repeat"
