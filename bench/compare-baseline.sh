#!/usr/bin/env bash
# Measures the engine as first written against the current one in one sitting: builds the commit
# before the first optimisation in its own worktree and build folder (only the benchmark target),
# runs its engine benchmarks, then runs the current benchmark binary with those figures, which
# prints the one summary table (ratios to LSP Artistic Delay and to that baseline).
#
# usage: bench/compare-baseline.sh [current-build-dir]   (default out/build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
baseline_commit=${VELMOR_BASELINE_COMMIT:-096323a}
current_build=${1:-out/build}
src="$root/out/baseline-src"
build="$root/out/baseline-build"
filter='engineWithMusic/.*_(48|192)k'

cd "$root"
if [ ! -e "$src/.git" ]; then
  git worktree add --detach "$src" "$baseline_commit" >/dev/null
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1
fi
cmake --build "$build" --target velmor_bench -j "${JOBS:-1}" >/dev/null

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
# Median ns per sample of each baseline benchmark over five repetitions.
"$build/bench/velmor_bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '$1 ~ /_median$/ { for (i = 1; i <= NF; ++i) if ($i ~ /^ns_per_sample=/) {
         v = $i; sub("ns_per_sample=", "", v); sub("s$", "", v); n = $1; sub("_median$", "", n); print n, v } }' \
  >"$figures"

VELMOR_BASELINE_NS="$figures" "$root/$current_build/bench/velmor_bench" \
    --benchmark_filter="$filter|lspWithMusic"
