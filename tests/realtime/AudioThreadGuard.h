#pragma once

// A guard on the audio thread for the test hosts. Linked into a host (or preloaded), it interposes
// the C library's allocation, locking, sleeping and system-call entry points, and while the calling
// thread is inside the region the host marks around its call into the plug-in, it records every
// such call as a failure, once per distinct call site, with the stack that made it.
//
// Outside the region nothing is recorded: set-up calls (instantiation, prepare, state, the editor)
// may allocate and lock as they like.

#include <cstdio>
#include <initializer_list>

extern "C"
{
// The calling thread enters or leaves the plug-in's process call. Regions nest.
void velmorGuardEnter();
void velmorGuardLeave();

// Distinct call sites recorded since the last reset, and all calls recorded.
int velmorGuardSiteCount();
long velmorGuardCallCount();

// A call the host accepts, with the reason: `call` ("pthread_mutex_lock", "malloc") made by the
// framework along `path`, the functions from the one that takes the lock or allocates out to the
// entry the host called, each given by a part of its symbolised name (or of its module's name,
// "[ld-linux"). The stack is read with the functions the compiler inlined, as the debug information
// tells them, and without the guard's frames, a sanitizer's, or those of the lock itself (the
// scoped lock, the mutex). A site is allowed when every function on it, down to the host's own
// frames, is one of the path's, in the path's order, and the first is the path's first. A function
// of the path may be missing (left by a tail call, or inlined into another in a build without
// debug information, whose first frame may then be any of the path's), but none may come in
// between: the same path holds for every build, however it inlined. For what the framework does
// and we cannot change; the report lists these apart, with their reasons.
void velmorGuardAllowPath(const char* call, const char* const* path, int steps, const char* why);

// Writes every recorded call site: what was called, how often, and its stack, symbolised with the
// inlined functions (by addr2line, so that the plug-in's hidden symbols are named too). Returns the
// number of sites not allowed. Call it outside the region: it allocates and starts processes.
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

inline void velmorGuardAllow(const char* call, std::initializer_list<const char*> path, const char* why)
{
    velmorGuardAllowPath(call, path.begin(), int(path.size()), why);
}
