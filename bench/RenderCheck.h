#pragma once

// Renders every flavour at 44.1, 48 and 192 kHz in a few scenarios (plain, pushed, mono,
// automated). If `path` does not exist the renders are stored there in full double precision;
// otherwise they are compared with it. Returns 0 when written or identical bit for bit, 1 when any
// sample differs, 2 when the file does not match the cases.
int runRenderCheck(const char* path);
