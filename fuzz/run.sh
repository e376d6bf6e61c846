#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS each (make fuzz), from its seeds and
# what earlier runs found (kept in BUILD/found/<target>). A crash leaves its
# input as BUILD/crash-*, and the script fails.
# Usage: fuzz/run.sh FUZZ_BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
seeds=$(cd "$(dirname "$0")/corpus" && pwd)
failed=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  found="$build/fuzz/found/$name"
  mkdir -p "$found"
  echo "fuzz: $name for ${seconds}s"
  log="$build/fuzz/$name.log"
  status=0
  (cd "$build" && "$target" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
     -print_final_stats=1 "$found" "$seeds/$name") >"$log" 2>&1 || status=$?
  grep -E "stat::number_of_executed_units|ERROR|SUMMARY" "$log" || true
  if [ $status != 0 ]; then
    echo "fuzz: $name FAILED, exit $status (see $log; the input is in $build)"; failed=1
  fi
done
exit $failed
