#!/usr/bin/env bash
# Measures the engine as first written against the current one in one sitting: builds the commit
# before the first optimisation in its own worktree and build folder (only the benchmark target),
# runs its engine benchmarks and the current ones by turns, then runs the current benchmark binary
# with the ratios found, which prints the one summary table (ratios to LSP Artistic Delay and to
# that baseline).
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ns per sample of every engine benchmark in one repetition of a build's benchmark binary.
figures() {
  "$1" --benchmark_filter="$filter" --benchmark_repetitions=1 2>/dev/null |
    awk '$1 ~ /^engineWithMusic\// { for (i = 1; i <= NF; ++i) if ($i ~ /^ns_per_sample=/) {
           v = $i; sub("ns_per_sample=", "", v); sub("s$", "", v)
           # Counters come with SI prefixes: 1.2k is 1200.
           scale = 1
           if (v ~ /k$/) scale = 1e3; else if (v ~ /M$/) scale = 1e6; else if (v ~ /m$/) scale = 1e-3
           sub("[kMm]$", "", v); print $1, v * scale } }' | sort
}

# The machine has slow and fast phases that last minutes, longer than one benchmark run. So the
# two builds take turns, round after round, and each round gives a ratio per benchmark from two
# runs taken back to back; the table shows the median of those ratios.
rounds=${VELMOR_BASELINE_ROUNDS:-7}
for round in $(seq "$rounds"); do
  figures "$build/bench/velmor_bench" >"$work/baseline"
  figures "$root/$current_build/bench/velmor_bench" >"$work/current"
  join "$work/current" "$work/baseline" | awk '$3 > 0 { print $1, $2 / $3 }' >>"$work/ratios"
done
sort -k1,1 -k2,2g "$work/ratios" |
  awk '{ name[NR] = $1; value[NR] = $2 }
       END { i = 1; while (i <= NR) { j = i; while (j < NR && name[j + 1] == name[i]) ++j;
             n = j - i + 1; m = (n % 2 == 1) ? value[i + (n - 1) / 2] : (value[i + n / 2 - 1] + value[i + n / 2]) / 2;
             print name[i], m; i = j + 1 } }' >"$work/median-ratios"

VELMOR_BASELINE_RATIOS="$work/median-ratios" "$root/$current_build/bench/velmor_bench" \
    --benchmark_filter="$filter|lspWithMusic|engineAsleep|engineIdleAwake"
