#!/usr/bin/env bash
# The kernel's seeded torture program over a long list of seeds (make test
# runs a fixed list of eight). Usage: tools/torture.sh [FIRST [COUNT]]
#   defaults: seeds 1000 to 1199; HOST_BUILD (default build/host) holds the
#   kernel tests, whose programs come from the target tree.
set -euo pipefail
first=${1:-1000} count=${2:-200}
host=${HOST_BUILD:-build/host}
tests=$host/tests/kernel/kernel_tests
[ -x "$tests" ] || { echo "torture: $tests is not built (make host)" >&2; exit 1; }
KERNEL_TORTURE_SEEDS="$first:$count" exec "$tests" --gtest_filter='Kernel/SeededTorture.*' --gtest_brief=1
