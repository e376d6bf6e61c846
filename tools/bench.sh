#!/usr/bin/env bash
# The virtual board's speed beside QEMU's on the same programs; `make bench`
# runs this after building. Usage: tools/bench.sh HOST_BUILD TARGET_BUILD
#   BENCH_REPEAT=N  runs of each program per simulator, best kept (default 3)
set -euo pipefail
host=$1 target=$2
repeat=${BENCH_REPEAT:-3}
programs=(cpu_loop flash_checksum)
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
vboard_rows=$("$board_speed" --repeat "$repeat" "${elfs[@]}" | tail -n +2)
zero_wait_rows=$("$board_speed" --repeat "$repeat" --zero-wait-flash "${elfs[@]}" | tail -n +2)

# One QEMU run: prints "<wall seconds> <instructions>".
qemu_run() {
  local elf=$1 out start end ticks
  start=$(date +%s.%N)
  out=$(timeout 120 qemu-system-arm -M microbit -icount shift=0 -nographic -monitor none \
          -semihosting-config enable=on,target=native -kernel "$elf" 2>&1)
  end=$(date +%s.%N)
  ticks=$(sed -n 's/^qemu-timer-ticks \([0-9]*\).*/\1/p' <<<"$out")
  [ -n "$ticks" ] || { echo "bench: QEMU did not finish $elf: $out" >&2; return 1; }
  awk -v s="$start" -v e="$end" -v t="$ticks" -v ns="$qemu_ns_per_timer_tick" \
      'BEGIN { printf "%.3f %.0f\n", e - s, t * ns }'
}

summary=""
echo "Virtual board speed (best of $repeat runs each; x_real = the same work's MSPM0 cycles at 80 MHz / wall time)"
printf "$row_format" program sim instructions cycles wall_s MIPS Mcycles/s x_real
for p in "${programs[@]}"; do
  vrow=$(awk -v p="$p" '$1 == p' <<<"$vboard_rows")
  echo "$vrow"
  awk -v p="$p" '$1 == p' <<<"$zero_wait_rows"
  cycles=$(awk '{ print $4 }' <<<"$vrow")
  best_wall="" best_instr=""
  for _ in $(seq "$repeat"); do
    result=$(qemu_run "$bench_dir/bench_${p}_microbit.elf")
    read -r wall instr <<<"$result"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall best_instr=$instr
    fi
  done
  qrow=$(awk -v p="$p" -v w="$best_wall" -v i="$best_instr" -v c="$cycles" -v hz="$real_clock_hz" \
      -v f="$row_format" 'BEGIN {
        printf f, p, "qemu-mb", i, "-", sprintf("%.3f", w), sprintf("%.1f", i / w / 1e6), "-",
               sprintf("%.2f", c / hz / w) }')
  echo "$qrow"
  summary+=$(awk -v p="$p" -v v="$(awk '{ print $6 }' <<<"$vrow")" -v q="$(awk '{ print $6 }' <<<"$qrow")" \
      'BEGIN { printf "%s: vboard %.1f MIPS = %.2f x QEMU; goal >= 150 MIPS %s\n", p, v, v / q, (v >= 150 ? "met" : "MISSED") }')$'\n'
done
printf "%s" "$summary"
cat <<'NOTE'
qemu-mb: qemu-system-arm -M microbit -icount shift=0 (a Cortex-M0), running the same object code linked
         for the microbit's memory map (bench_*_microbit.elf); its instruction count is read from
         the nRF51 timer under -icount, and its wall time includes QEMU's own start-up.
vboard: the MSPM0G3507 build (bench_*.elf) on vb::Board; wall time covers the run only.
vb-0ws: the same with flash read at zero wait states (vboard: the chip's wait states, prefetch and cache).
NOTE

echo
"$host/bench/kernel/kernel_bench" "$target/tests/target/kernel/kernel_bench.elf"

echo
"$host/bench/app/app_bench" --repeat "$repeat" "$target/firmware/firmware.elf"

echo
"$host/bench/stack/stack_bench" "$target/firmware/firmware.elf"

echo
NODE_PATH=$host/web/node_modules node bench/web/web_speed.js "$host/board/vboard" "$target/firmware/firmware.elf" 10000 "$repeat"
