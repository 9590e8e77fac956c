#pragma once

// A guard on the audio thread for the test hosts. Linked into a host (or preloaded), it interposes
// the C library's allocation, locking, sleeping and system-call entry points, and while the calling
// thread is inside the region the host marks around its call into the plug-in, it records every
// such call as a failure, once per distinct call site, with the stack that made it.
//
// Outside the region nothing is recorded: set-up calls (instantiation, prepare, state, the editor)
// may allocate and lock as they like.

#include <cstdio>

extern "C"
{
// The calling thread enters or leaves the plug-in's process call. Regions nest.
void velmorGuardEnter();
void velmorGuardLeave();

// Distinct call sites recorded since the last reset, and all calls recorded.
int velmorGuardSiteCount();
long velmorGuardCallCount();

// A call the host accepts, with the reason: `call` ("pthread_mutex_lock") made directly from a
// function whose symbolised name contains `caller`. For what the framework does and we cannot
// change; the report lists these apart, with their reasons.
void velmorGuardAllow(const char* call, const char* caller, const char* why);

// Writes every recorded call site: what was called, how often, and its stack, symbolised (with
// addr2line, so that the plug-in's hidden symbols are named too). Returns the number of sites not
// allowed. Call it outside the region: it allocates and starts processes.
int velmorGuardReport(std::FILE* out);
void velmorGuardReset();
}

// The region for the lifetime of a scope.
struct AudioThreadRegion
{
    AudioThreadRegion() { velmorGuardEnter(); }
    ~AudioThreadRegion() { velmorGuardLeave(); }
    AudioThreadRegion(const AudioThreadRegion&) = delete;
    AudioThreadRegion& operator=(const AudioThreadRegion&) = delete;
};
