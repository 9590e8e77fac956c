// The audio-thread guard (see AudioThreadGuard.h). Every interposed function forwards to the C
// library's own; allocation goes straight to glibc's __libc_* entry points, everything else to the
// next definition found with dlsym, looked up once when the library is loaded. Nothing here may
// allocate or lock while recording, or it would record itself: the table of call sites is fixed
// in size and guarded by a spin flag, and the thread state lives in initial-exec TLS, which needs
// no allocation on first use.
//
// A sanitizer's runtime comes before this library and keeps the allocation functions to itself
// (it never forwards them), so under a sanitizer allocations are seen through the runtime's own
// allocation hooks instead; every other call it intercepts it passes on to the next library, this
// one.
#include "AudioThreadGuard.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);

// Present when a sanitizer's runtime is loaded (AddressSanitizer, ThreadSanitizer): it then calls
// the hooks on every allocation and release it makes.
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                              void (*onRelease)(const volatile void*)) __attribute__((weak));
}

namespace
{
constexpr int maxFrames = 48;
constexpr int maxSites = 512;

// What a site recorded through a sanitizer's hooks is called until the report names it from the
// runtime's entry point on its stack (malloc, operator new, free...).
const char* const sanitizerAllocation = "allocation";
const char* const sanitizerRelease = "release";

// One distinct stack that reached an interposed call, with the number of times it did. Entries are
// plain data in a static array, so recording one needs no memory from the heap.
struct Site
{
    // Stored and compared as a pointer, never copied, so callers must pass a string that lives as
    // long as the program. All of them pass literals.
    const char* what;
    std::uint64_t key;
    long count;
    int numFrames;
    void* frames[maxFrames];
};

// Only the first numSites entries are valid. The array, both counters below and the spin flag
// belong together: record and reset change them only while holding the flag.
Site sites[maxSites];
int numSites = 0;
long numCalls = 0;
std::atomic_flag tableBusy = ATOMIC_FLAG_INIT;

// Counts nested regions for this thread alone. Threads that never entered a region stay at 0, and
// their calls pass through unrecorded.
__attribute__((tls_model("initial-exec"))) thread_local int regionDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local bool recording = false;

// The whole stack is kept, the guard's own frames and a sanitizer's included: how many of them
// there are depends on how each was compiled, so the report takes them off by the module they are
// in.
__attribute__((noinline)) void record(const char* what)
{
    if (regionDepth == 0 || recording)
        return;
    recording = true;
    void* frames[maxFrames];
    const int n = backtrace(frames, maxFrames);
    // A call site is its stack: the same call from two callers is two sites.
    std::uint64_t key = 1469598103934665603ull;
    for (int i = 0; i < n; ++i)
        key = (key ^ std::uint64_t(reinterpret_cast<std::uintptr_t>(frames[i]))) * 1099511628211ull;

    while (tableBusy.test_and_set(std::memory_order_acquire))
    {
    }
    ++numCalls;
    int found = -1;
    for (int i = 0; i < numSites && found < 0; ++i)
        if (sites[i].key == key && sites[i].what == what)
            found = i;
    if (found >= 0)
        ++sites[found].count;
    else if (numSites < maxSites)
    {
        auto& site = sites[numSites++];
        site.what = what;
        site.key = key;
        site.count = 1;
        site.numFrames = n;
        std::memcpy(site.frames, frames, sizeof(void*) * std::size_t(n));
    }
    tableBusy.clear(std::memory_order_release);
    recording = false;
}

void onSanitizerAllocate(const volatile void*, size_t)
{
    record(sanitizerAllocation);
}

void onSanitizerRelease(const volatile void* pointer)
{
    if (pointer != nullptr)
        record(sanitizerRelease);
}

// RTLD_NEXT searches the libraries after this one, so the result is not the wrapper of the same
// name defined here. A name that no later library defines gives null.
template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The C library's own entry points, found once at load time.
struct Next
{
    // Each member takes its type for the lookup from its own declaration through decltype, so the
    // signature is written once. A new wrapper needs a member here with the exact prototype of the
    // C function.
    int (*mutexLock)(pthread_mutex_t*) = next<decltype(mutexLock)>("pthread_mutex_lock");
    int (*rdlock)(pthread_rwlock_t*) = next<decltype(rdlock)>("pthread_rwlock_rdlock");
    int (*wrlock)(pthread_rwlock_t*) = next<decltype(wrlock)>("pthread_rwlock_wrlock");
    int (*condWait)(pthread_cond_t*, pthread_mutex_t*) = next<decltype(condWait)>("pthread_cond_wait");
    int (*condTimedwait)(pthread_cond_t*, pthread_mutex_t*, const timespec*) =
        next<decltype(condTimedwait)>("pthread_cond_timedwait");
    int (*semWait)(sem_t*) = next<decltype(semWait)>("sem_wait");
    int (*semTimedwait)(sem_t*, const timespec*) = next<decltype(semTimedwait)>("sem_timedwait");
    int (*nanosleep)(const timespec*, timespec*) = next<decltype(nanosleep)>("nanosleep");
    int (*clockNanosleep)(clockid_t, int, const timespec*, timespec*) =
        next<decltype(clockNanosleep)>("clock_nanosleep");
    int (*usleep)(useconds_t) = next<decltype(usleep)>("usleep");
    int (*schedYield)() = next<decltype(schedYield)>("sched_yield");
    ssize_t (*read)(int, void*, size_t) = next<decltype(read)>("read");
    ssize_t (*write)(int, const void*, size_t) = next<decltype(write)>("write");
    ssize_t (*readv)(int, const iovec*, int) = next<decltype(readv)>("readv");
    ssize_t (*writev)(int, const iovec*, int) = next<decltype(writev)>("writev");
    int (*open)(const char*, int, ...) = next<decltype(open)>("open");
    int (*openat)(int, const char*, int, ...) = next<decltype(openat)>("openat");
    int (*close)(int) = next<decltype(close)>("close");
    int (*ioctl)(int, unsigned long, ...) = next<decltype(ioctl)>("ioctl");
    void* (*mmap)(void*, size_t, int, int, int, off_t) = next<decltype(mmap)>("mmap");
    int (*munmap)(void*, size_t) = next<decltype(munmap)>("munmap");
    int (*mprotect)(void*, size_t, int) = next<decltype(mprotect)>("mprotect");
    ssize_t (*send)(int, const void*, size_t, int) = next<decltype(send)>("send");
    ssize_t (*sendto)(int, const void*, size_t, int, const sockaddr*, socklen_t) = next<decltype(sendto)>("sendto");
    ssize_t (*sendmsg)(int, const msghdr*, int) = next<decltype(sendmsg)>("sendmsg");
    ssize_t (*recv)(int, void*, size_t, int) = next<decltype(recv)>("recv");
    ssize_t (*recvfrom)(int, void*, size_t, int, sockaddr*, socklen_t*) = next<decltype(recvfrom)>("recvfrom");
    ssize_t (*recvmsg)(int, msghdr*, int) = next<decltype(recvmsg)>("recvmsg");
    int (*poll)(pollfd*, nfds_t, int) = next<decltype(poll)>("poll");
    int (*select)(int, fd_set*, fd_set*, fd_set*, timeval*) = next<decltype(select)>("select");
    long (*syscall)(long, ...) = next<decltype(syscall)>("syscall");
    int (*vfprintf)(FILE*, const char*, va_list) = next<decltype(vfprintf)>("vfprintf");
    // The double-underscore name is the fortified variant in glibc, which takes an extra flag
    // before the format.
    int (*vfprintfChk)(FILE*, int, const char*, va_list) = next<decltype(vfprintfChk)>("__vfprintf_chk");
    int (*fputs)(const char*, FILE*) = next<decltype(fputs)>("fputs");
    int (*puts)(const char*) = next<decltype(puts)>("puts");
    int (*fputc)(int, FILE*) = next<decltype(fputc)>("fputc");
    int (*putchar)(int) = next<decltype(putchar)>("putchar");
    size_t (*fwrite)(const void*, size_t, size_t, FILE*) = next<decltype(fwrite)>("fwrite");
    int (*fflush)(FILE*) = next<decltype(fflush)>("fflush");
};

// The table is built on the first call, normally from loadGuard. If another library's start-up
// code reaches a wrapper earlier, that call builds it instead, so no wrapper sees an unfilled
// pointer because of load order.
Next& real()
{
    static Next functions;
    return functions;
}

// Found before main, where nothing is guarded; backtrace loads its unwinder on first use, which
// allocates, so it is used once here.
__attribute__((constructor)) void loadGuard()
{
    real();
    void* frames[2];
    backtrace(frames, 2);
    if (__sanitizer_install_malloc_and_free_hooks != nullptr)
        __sanitizer_install_malloc_and_free_hooks(onSanitizerAllocate, onSanitizerRelease);
}

// A request for zero bytes becomes one byte, so success always gives a usable, non-null pointer
// and null can only mean failure. The aligned forms of operator new depend on this.
void* aligned(std::size_t alignment, std::size_t size)
{
    return __libc_memalign(alignment, size == 0 ? 1 : size);
}
} // namespace

namespace
{
struct Allowance
{
    std::string call;
    std::vector<std::string> path;
    std::string why;
};

// Held in a function-local static, so it exists from the first use, whichever start-up code asks
// first.
std::vector<Allowance>& allowances()
{
    static std::vector<Allowance> list;
    return list;
}

// One function on a stack: a real frame, or one the compiler inlined into it, as the debug
// information tells. Without debug information (a Release build) only real frames are known.
struct Frame
{
    std::string function, module, place;
    const void* moduleBase = nullptr;
    bool inlined = false;
    bool hasLines = false;
    // An inlined function whose name the debug information does not give in full: addr2line then
    // names it after the real frame's symbol, which is not its own.
    bool unnamed = false;

    std::string text() const
    {
        return (unnamed ? std::string("(a function without a name here)") : function) + "  [" + module +
               (place.empty() ? std::string() : ", " + place) + "]";
    }
};

bool isSanitizerRuntime(const std::string& module)
{
    for (const char* runtime : {"libasan.so", "libtsan.so", "libubsan.so", "liblsan.so", "libclang_rt."})
        if (module.rfind(runtime, 0) == 0)
            return true;
    return false;
}

// A module's functions by where they start, from its symbol table (nm), with their sizes.
struct Symbol
{
    std::uintptr_t start, size;
    std::string name;
};

std::vector<Symbol> functionsOf(const std::string& module)
{
    std::vector<Symbol> symbols;
    if (std::FILE* pipe = popen(("nm -C -S --defined-only '" + module + "' 2>/dev/null").c_str(), "r"))
    {
        char line[8192];
        while (std::fgets(line, sizeof(line), pipe) != nullptr)
        {
            line[std::strcspn(line, "\n")] = 0;
            char* end = nullptr;
            const auto start = std::uintptr_t(std::strtoull(line, &end, 16));
            char* sizeEnd = nullptr;
            const auto size = std::uintptr_t(std::strtoull(end, &sizeEnd, 16));
            // "start size type name"; a symbol without a size cannot be told apart from what follows.
            if (sizeEnd == end || sizeEnd[0] != ' ' || std::strchr("tTwWi", sizeEnd[1]) == nullptr ||
                sizeEnd[2] != ' ')
                continue;
            symbols.push_back({start, size, sizeEnd + 3});
        }
        pclose(pipe);
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    return symbols;
}

const Symbol* functionAt(const std::vector<Symbol>& symbols, std::uintptr_t offset)
{
    auto after = std::upper_bound(symbols.begin(), symbols.end(), offset,
                                  [](std::uintptr_t at, const Symbol& symbol) { return at < symbol.start; });
    if (after == symbols.begin())
        return nullptr;
    const auto& symbol = *(after - 1);
    return offset < symbol.start + symbol.size ? &symbol : nullptr;
}

// The functions for each address, innermost first, read from the modules' own symbol tables and
// debug information: the plug-in exports only its entry points, so dladdr names nothing in it, and
// only the debug information knows what was inlined (addr2line). The real frame is named from the
// symbol table, which names every part of a function in full ("[clone .cold]" included), where the
// debug information may give a split-off part its bare name.
std::map<void*, std::vector<Frame>> symbolise(const std::vector<void*>& addresses)
{
    std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> byModule;
    std::map<void*, std::vector<Frame>> frames;
    std::map<std::string, const void*> bases;
    for (void* address : addresses)
    {
        Dl_info info{};
        if (frames.count(address) != 0)
            continue;
        if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        {
            frames[address] = {Frame{"?", "?", "", nullptr, false, false}};
            continue;
        }
        // A return address points after its call; one byte back is inside the calling line.
        const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
        byModule[info.dli_fname].emplace_back(address, offset);
        bases[info.dli_fname] = info.dli_fbase;
        frames[address] = {};
    }
    for (const auto& [module, entries] : byModule)
    {
        std::string command = "addr2line -a -i -f -C -e '" + module + "'";
        for (const auto& entry : entries)
        {
            char hex[32];
            std::snprintf(hex, sizeof(hex), " 0x%lx", static_cast<unsigned long>(entry.second));
            command += hex;
        }
        // Each address comes back as its own line, then a name and a place for each function at
        // it, innermost first.
        std::vector<std::string> lines;
        if (std::FILE* pipe = popen(command.c_str(), "r"))
        {
            char line[8192];
            while (std::fgets(line, sizeof(line), pipe) != nullptr)
            {
                line[std::strcspn(line, "\n")] = 0;
                lines.emplace_back(line);
            }
            pclose(pipe);
        }
        const auto symbols = functionsOf(module);
        const char* slash = std::strrchr(module.c_str(), '/');
        const std::string name = slash != nullptr ? slash + 1 : module;
        std::size_t at = 0;
        for (const auto& entry : entries)
        {
            auto& list = frames[entry.first];
            if (at < lines.size() && lines[at].rfind("0x", 0) == 0)
                ++at;
            while (at + 1 < lines.size() && lines[at].rfind("0x", 0) != 0)
            {
                std::string place = lines[at + 1];
                if (const auto discriminator = place.find(" (discriminator");
                    discriminator != std::string::npos)
                    place.erase(discriminator);
                const bool known = place.rfind("??", 0) != 0 && place.rfind(":", 0) != 0 &&
                                   place.size() > 2 && place.compare(place.size() - 2, 2, ":?") != 0 &&
                                   place.compare(place.size() - 2, 2, ":0") != 0;
                list.push_back(Frame{lines[at], name, known ? place : std::string(), bases[module],
                                     !list.empty(), known});
                at += 2;
            }
            if (list.empty())
                list.push_back(Frame{"?", name, "", bases[module], false, false});
            // addr2line lists the innermost function first and the real frame last.
            for (std::size_t i = 0; i < list.size(); ++i)
                list[i].inlined = i + 1 < list.size();
            if (const auto* symbol = functionAt(symbols, entry.second))
            {
                list.back().function = symbol->name;
                // For the innermost function, addr2line takes the symbol table's name when the
                // debug information has no linkage name for it (a static function): with inlining,
                // that is the real frame's name, one level out.
                if (list.size() > 1 && list.front().function == symbol->name)
                    list.front().unnamed = true;
            }
        }
    }
    return frames;
}

// What a sanitizer's runtime was entered by, from the exported name nearest its frame
// ("__interceptor_malloc", "_Znwm"): the name the guard would have given the call itself.
std::string runtimeEntryName(void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr)
        return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
    std::free(demangled);
    for (const char* prefix : {"___interceptor_", "__interceptor_"})
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, std::strlen(prefix));
    const bool alignedForm = name.find("align_val_t") != std::string::npos;
    if (const auto parameters = name.find('('); parameters != std::string::npos)
        name.erase(parameters);
    return alignedForm ? name + " (aligned)" : name;
}

// How a lock is taken, as opposed to who takes it: frames of these at the top of a stack are
// passed over in looking for the function that made the call.
bool isLockMachinery(const std::string& function)
{
    for (const char* prefix : {"juce::CriticalSection::enter", "juce::GenericScopedLock<", "std::mutex::lock",
                               "std::recursive_mutex::lock", "std::lock_guard<", "std::unique_lock<",
                               "std::scoped_lock<", "__gthread_mutex_lock", "__gthread_recursive_mutex_lock"})
        if (function.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Whether an allowance's path holds for a stack: see velmorGuardAllowPath. `stack` starts at the
// function that made the call.
bool followsPath(const std::vector<Frame>& stack, const void* hostBase, const std::vector<std::string>& path)
{
    int at = -1;
    for (const auto& frame : stack)
    {
        if (frame.moduleBase == hostBase)
            return at >= 0;
        // A function that cannot be named may be any of the path's, but not its first.
        if (frame.unnamed)
        {
            if (at < 0)
                return false;
            continue;
        }
        const std::string text = frame.text();
        int step = -1;
        for (int k = int(path.size()) - 1; k >= std::max(at, 0) && step < 0; --k)
            if (text.find(path[std::size_t(k)]) != std::string::npos)
                step = k;
        if (step < 0)
            return false;
        // Where the debug information tells what was inlined, the function that made the call is
        // in plain sight and must be the path's first; a frame without it may hold any of the
        // path's functions inlined.
        if (at < 0 && frame.hasLines && step != 0)
            return false;
        at = step;
    }
    // The stack ended before the host's own frames: too deep to tell.
    return false;
}
} // namespace

extern "C"
{
// Starts a guarded region on the calling thread. Regions nest: after two enters and one leave the
// depth is 1 and calls are still recorded.
void velmorGuardEnter()
{
    ++regionDepth;
}

// Must run on the same thread as its enter, since the depth is per thread. An unmatched leave
// makes the depth negative, which record would treat as being inside a region.
void velmorGuardLeave()
{
    --regionDepth;
}

int velmorGuardSiteCount()
{
    return numSites;
}

// Counts every recorded call, including repeats and those dropped because the table was full, so
// it can exceed the sum of the sites' counts.
long velmorGuardCallCount()
{
    return numCalls;
}

// Takes the same flag as record, so a reset cannot fall in the middle of an entry being written.
// Old entries are not wiped, only put out of reach by the zero count. The allowances stay in
// force.
void velmorGuardReset()
{
    while (tableBusy.test_and_set(std::memory_order_acquire))
    {
    }
    numSites = 0;
    numCalls = 0;
    tableBusy.clear(std::memory_order_release);
}

void velmorGuardAllowPath(const char* call, const char* const* path, int steps, const char* why)
{
    allowances().push_back({call, std::vector<std::string>(path, path + steps), why});
}

int velmorGuardReport(std::FILE* out)
{
    std::vector<void*> addresses;
    for (int s = 0; s < numSites; ++s)
        addresses.insert(addresses.end(), sites[s].frames, sites[s].frames + sites[s].numFrames);
    const auto symbolised = symbolise(addresses);

    Dl_info self{}, host{};
    dladdr(reinterpret_cast<void*>(&velmorGuardReport), &self);
    dladdr(reinterpret_cast<void*>(getauxval(AT_PHDR)), &host);

    int failures = 0;
    for (int s = 0; s < numSites; ++s)
    {
        const auto& site = sites[s];
        // The guard's frames, and a sanitizer runtime's that intercepted the call on its way here,
        // come off the top; the last of the runtime's says what the plug-in called.
        std::string what = site.what;
        int first = 0;
        for (; first < site.numFrames; ++first)
        {
            const auto& real = symbolised.at(site.frames[first]).back();
            if (real.moduleBase == self.dli_fbase)
                continue;
            if (!isSanitizerRuntime(real.module))
                break;
            if (site.what == sanitizerAllocation || site.what == sanitizerRelease)
                if (const auto name = runtimeEntryName(site.frames[first]); !name.empty())
                    what = name;
        }
        std::vector<Frame> stack;
        for (int i = first; i < site.numFrames; ++i)
            for (const auto& frame : symbolised.at(site.frames[i]))
                stack.push_back(frame);
        std::size_t caller = 0;
        while (caller + 1 < stack.size() && isLockMachinery(stack[caller].function))
            ++caller;
        const std::vector<Frame> fromCaller(stack.begin() + std::ptrdiff_t(caller), stack.end());

        const Allowance* allowed = nullptr;
        for (const auto& allowance : allowances())
            if (allowance.call == what && followsPath(fromCaller, host.dli_fbase, allowance.path))
                allowed = &allowance;
        if (allowed == nullptr)
            ++failures;
        std::fprintf(out, "%s: audio thread called %s (%ld times) at:\n",
                     allowed != nullptr ? "allowed" : "FAILURE", what.c_str(), site.count);
        for (std::size_t i = 0; i < stack.size(); ++i)
            std::fprintf(out, "  #%-2zu %s%s\n", i, stack[i].inlined ? "(inlined) " : "",
                         stack[i].text().c_str());
        if (allowed != nullptr)
            std::fprintf(out, "  allowed: %s\n", allowed->why.c_str());
    }
    return failures;
}

// Allocation.
void* malloc(size_t size)
{
    // The pattern for all wrappers: record under the public name, then forward with the arguments
    // unchanged.
    record("malloc");
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    record("calloc");
    return __libc_calloc(count, size);
}

// Recorded once, whatever the call turns out to do: grow, shrink or move the block.
void* realloc(void* pointer, size_t size)
{
    record("realloc");
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    // Freeing null does nothing, so it is not reported.
    if (pointer != nullptr)
        record("free");
    __libc_free(pointer);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    record("posix_memalign");
    // A valid alignment is at least a pointer wide and a power of two: 64 & 63 is 0 and passes, 48
    // & 47 is 32 and fails. The error is returned, not put in errno, and the result pointer is
    // left untouched.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *result = aligned(alignment, size);
    // On failure the result has already been set to null, and the caller learns the reason from
    // the return value.
    return *result != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    record("aligned_alloc");
    return aligned(alignment, size);
}

void* memalign(size_t alignment, size_t size)
{
    record("memalign");
    return aligned(alignment, size);
}

void* valloc(size_t size)
{
    record("valloc");
    return __libc_valloc(size);
}

void* pvalloc(size_t size)
{
    record("pvalloc");
    return __libc_pvalloc(size);
}

// Locks that can wait, waits and sleeps; try-locks are left alone.
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    // Recorded whether or not the lock is free, because a lock that happens to be free in the test
    // may make the thread wait in another run.
    record("pthread_mutex_lock");
    return real().mutexLock(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    record("pthread_rwlock_rdlock");
    return real().rdlock(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    record("pthread_rwlock_wrlock");
    return real().wrlock(lock);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    record("pthread_cond_wait");
    return real().condWait(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    record("pthread_cond_timedwait");
    return real().condTimedwait(condition, mutex, until);
}

int sem_wait(sem_t* semaphore)
{
    record("sem_wait");
    return real().semWait(semaphore);
}

int sem_timedwait(sem_t* semaphore, const timespec* until)
{
    record("sem_timedwait");
    return real().semTimedwait(semaphore, until);
}

int nanosleep(const timespec* duration, timespec* remaining)
{
    record("nanosleep");
    return real().nanosleep(duration, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* duration, timespec* remaining)
{
    record("clock_nanosleep");
    return real().clockNanosleep(clock, flags, duration, remaining);
}

int usleep(useconds_t microseconds)
{
    record("usleep");
    return real().usleep(microseconds);
}

int sched_yield()
{
    record("sched_yield");
    return real().schedYield();
}

// Calls that reach the kernel.
ssize_t read(int fd, void* buffer, size_t size)
{
    record("read");
    return real().read(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    record("write");
    return real().write(fd, buffer, size);
}

ssize_t readv(int fd, const iovec* vectors, int count)
{
    record("readv");
    return real().readv(fd, vectors, count);
}

ssize_t writev(int fd, const iovec* vectors, int count)
{
    record("writev");
    return real().writev(fd, vectors, count);
}

int open(const char* path, int flags, ...)
{
    record("open");
    va_list args;
    va_start(args, flags);
    // Variadic arguments narrower than int are promoted, so the mode is fetched as int and
    // converted. When no creation flag is set, 0 is passed on and the C library ignores it.
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    return real().open(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    record("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    return real().openat(directory, path, flags, mode);
}

int close(int fd)
{
    record("close");
    return real().close(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    record("ioctl");
    va_list args;
    va_start(args, request);
    // The request decides whether this is a number or a pointer. It is fetched as one
    // pointer-sized word and handed on without being interpreted.
    void* argument = va_arg(args, void*);
    va_end(args);
    return real().ioctl(fd, request, argument);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    record("mmap");
    return real().mmap(address, length, protection, flags, fd, offset);
}

int munmap(void* address, size_t length)
{
    record("munmap");
    return real().munmap(address, length);
}

int mprotect(void* address, size_t length, int protection)
{
    record("mprotect");
    return real().mprotect(address, length, protection);
}

ssize_t send(int fd, const void* buffer, size_t size, int flags)
{
    record("send");
    return real().send(fd, buffer, size, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const sockaddr* to, socklen_t toSize)
{
    record("sendto");
    return real().sendto(fd, buffer, size, flags, to, toSize);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    record("sendmsg");
    return real().sendmsg(fd, message, flags);
}

ssize_t recv(int fd, void* buffer, size_t size, int flags)
{
    record("recv");
    return real().recv(fd, buffer, size, flags);
}

ssize_t recvfrom(int fd, void* buffer, size_t size, int flags, sockaddr* from, socklen_t* fromSize)
{
    record("recvfrom");
    return real().recvfrom(fd, buffer, size, flags, from, fromSize);
}

ssize_t recvmsg(int fd, msghdr* message, int flags)
{
    record("recvmsg");
    return real().recvmsg(fd, message, flags);
}

int poll(pollfd* fds, nfds_t count, int timeout)
{
    record("poll");
    return real().poll(fds, count, timeout);
}

int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, timeval* timeout)
{
    record("select");
    return real().select(count, readable, writable, failed, timeout);
}

long syscall(long number, ...)
{
    // Futex calls get their own name because they are how threads wait for and wake each other,
    // which the report then shows apart from other direct system calls.
    record(number == SYS_futex ? "syscall(futex)" : "syscall");
    va_list args;
    va_start(args, number);
    // Linux system calls take at most six arguments, so passing six serves every call number, and
    // the kernel ignores those a call does not use.
    long a[6];
    for (auto& argument : a)
        argument = va_arg(args, long);
    va_end(args);
    return real().syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Anything that prints.
int printf(const char* format, ...)
{
    record("printf");
    va_list args;
    va_start(args, format);
    // A variadic function cannot pass its arguments on to another one, so they go as a list to the
    // library's vfprintf. Using the looked-up function, not the wrapper below, keeps one printf
    // from being recorded twice.
    const int result = real().vfprintf(stdout, format, args);
    va_end(args);
    return result;
}

int fprintf(FILE* stream, const char* format, ...)
{
    record("fprintf");
    va_list args;
    va_start(args, format);
    const int result = real().vfprintf(stream, format, args);
    va_end(args);
    return result;
}

int vfprintf(FILE* stream, const char* format, va_list args)
{
    record("vfprintf");
    return real().vfprintf(stream, format, args);
}

int __printf_chk(int flag, const char* format, ...)
{
    // Fortified builds turn printf into this call. It is recorded under the plain name, so an
    // allowance for "printf" works for either build.
    record("printf");
    va_list args;
    va_start(args, format);
    const int result = real().vfprintfChk(stdout, flag, format, args);
    va_end(args);
    return result;
}

int __fprintf_chk(FILE* stream, int flag, const char* format, ...)
{
    record("fprintf");
    va_list args;
    va_start(args, format);
    const int result = real().vfprintfChk(stream, flag, format, args);
    va_end(args);
    return result;
}

int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list args)
{
    record("vfprintf");
    return real().vfprintfChk(stream, flag, format, args);
}

int fputs(const char* text, FILE* stream)
{
    record("fputs");
    return real().fputs(text, stream);
}

int puts(const char* text)
{
    record("puts");
    return real().puts(text);
}

int fputc(int c, FILE* stream)
{
    record("fputc");
    return real().fputc(c, stream);
}

int putchar(int c)
{
    record("putchar");
    return real().putchar(c);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    record("fwrite");
    return real().fwrite(data, size, count, stream);
}

int fflush(FILE* stream)
{
    record("fflush");
    return real().fflush(stream);
}
}

// Every form of operator new and delete, named as such in the report.
void* operator new(std::size_t size)
{
    // Memory comes straight from the C library, not through the malloc wrapper, so one new
    // expression gives one record under its own name.
    record("operator new");
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    // The ordinary forms must not return null, so failure becomes an exception here, while the
    // nothrow forms further down hand the null back.
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    record("operator new[]");
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    record("operator new");
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    record("operator new[]");
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    record("operator new (aligned)");
    // The zero-size case is settled inside aligned, so null here means that memory ran out.
    if (void* p = aligned(std::size_t(alignment), size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    record("operator new[] (aligned)");
    if (void* p = aligned(std::size_t(alignment), size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    record("operator new (aligned)");
    return aligned(std::size_t(alignment), size);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    record("operator new[] (aligned)");
    return aligned(std::size_t(alignment), size);
}

namespace
{
// The shared end of every operator delete. Deleting null is legal and does nothing, so it returns
// before recording. One free serves plain and aligned blocks alike, because glibc accepts memory
// from either allocator.
void release(const char* what, void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    record(what);
    __libc_free(pointer);
}
} // namespace

void operator delete(void* p) noexcept { release("operator delete", p); }
void operator delete[](void* p) noexcept { release("operator delete[]", p); }
// The sized forms ignore the size, since the allocator knows it, and report the same name as the
// unsized ones, so one allowance covers both.
void operator delete(void* p, std::size_t) noexcept { release("operator delete", p); }
void operator delete[](void* p, std::size_t) noexcept { release("operator delete[]", p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release("operator delete", p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release("operator delete[]", p); }
// Aligned forms are labelled separately, matching the aligned operator new, and need an allowance
// of their own.
void operator delete(void* p, std::align_val_t) noexcept { release("operator delete (aligned)", p); }
void operator delete[](void* p, std::align_val_t) noexcept { release("operator delete[] (aligned)", p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release("operator delete (aligned)", p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release("operator delete[] (aligned)", p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release("operator delete (aligned)", p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release("operator delete[] (aligned)", p);
}
