#pragma once

// Processes a fixed stretch of music through one flavour, for instruction counts under callgrind
// (`valgrind --tool=callgrind --toggle-collect='*processMeasuredBlocks*' velmor_bench
// --velmor_profile=FLAVOUR[,RATE]`), which stay comparable on a machine too busy for timings.
// Two seconds of warm-up run first and are not counted. Returns 0, or 2 for an unknown flavour.
int runProfile(const char* spec);
