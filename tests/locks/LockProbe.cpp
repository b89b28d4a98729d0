// The interposed functions of the lock probe. No system header that declares the
// file functions is included here, so that their definitions below take the C
// library's names as they are, whatever the headers would redirect them to
// (<cstdio> comes with the standard headers, so fopen keeps its declared type).

#include "LockProbe.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
// The callback lock goes in slot 0 and the history lock in slot 1 where a test watches both; the
// index is the same one used in `depth` and `heldHere`.
std::atomic<const void*> watched[2] { nullptr, nullptr };
// Counted per thread, so a lock held by the audio thread never shows up as held on the thread
// under test. `watch` swaps the addresses but leaves these counts alone, so call it while no
// thread holds a watched mutex.
thread_local int depth[2] {};
// Set while `touched` records a path: a file call made from within the recording then returns
// early instead of locking `logMutex` a second time on the same thread.
thread_local bool inProbe = false;

std::atomic<bool> logging { false };
std::mutex slowMutex;
std::string slowFragment;
// Atomic so that `maybeWait` can leave without taking `slowMutex` when no delay is set, which is
// the usual case.
std::atomic<int> slowMs { 0 };

void maybeWait (const char* path)
{
    if (slowMs.load() <= 0 || path == nullptr || inProbe)
        return;
    bool wait = false;
    {
        const std::lock_guard<std::mutex> g (slowMutex);
        // The empty check matters because `find` of an empty string succeeds at position 0, which
        // would slow down every path.
        wait = ! slowFragment.empty() && std::string (path).find (slowFragment) != std::string::npos;
    }
    // Sleeps after `slowMutex` is released, so one slow open doesn't hold up opens on other
    // threads. The caller keeps whatever locks it came with, which is what lets a test see a file
    // opened under a lock block others.
    if (wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (slowMs.load()));
}
std::mutex logMutex;
std::vector<std::string> underLock, everyFile;

template <class Fn>
Fn real (const char* name)
{
    // `RTLD_NEXT` finds the next definition after this program's own, so the wrapper reaches the C
    // library; an ordinary look-up of the name could find the wrapper again and recurse forever.
    return reinterpret_cast<Fn> (::dlsym (RTLD_NEXT, name));
}

void taken (const void* m)
{
    // Counts rather than flags, because a recursive mutex may be locked again by its owner: two
    // locks give 2, and one unlock leaves 1, still held.
    for (int i = 0; i < 2; ++i)
        if (m != nullptr && m == watched[i].load (std::memory_order_relaxed))
            ++depth[i];
}

void released (const void* m)
{
    // The check for a positive depth covers a mutex locked before it was watched and unlocked
    // after: the count stays 0 instead of going to -1 and hiding the next lock.
    for (int i = 0; i < 2; ++i)
        if (m != nullptr && m == watched[i].load (std::memory_order_relaxed) && depth[i] > 0)
            --depth[i];
}

void touched (const char* path)
{
    if (! logging.load() || inProbe || path == nullptr)
        return;
    inProbe = true;
    {
        const std::lock_guard<std::mutex> g (logMutex);
        everyFile.emplace_back (path);
        // Only the first watched mutex counts here; a path touched under the second alone goes
        // into `everyFile` but not `underLock`.
        if (depth[0] > 0)
            underLock.emplace_back (path);
    }
    inProbe = false;
}
} // namespace

namespace lockprobe
{
void watch (const void* first, const void* second)
{
    watched[0] = first;
    watched[1] = second;
}

int heldHere (int which) { return which >= 0 && which < 2 ? depth[which] : 0; }

void clearFileLog()
{
    const std::lock_guard<std::mutex> g (logMutex);
    underLock.clear();
    everyFile.clear();
    // Logging stays off until the first call, so paths touched during start-up are not collected.
    logging = true;
}

std::vector<std::string> filesTouchedUnderLock()
{
    const std::lock_guard<std::mutex> g (logMutex);
    return underLock;
}

std::vector<std::string> filesTouched()
{
    const std::lock_guard<std::mutex> g (logMutex);
    return everyFile;
}

void slowDownOpening (const std::string& fragment, int ms)
{
    const std::lock_guard<std::mutex> g (slowMutex);
    slowFragment = fragment;
    // An empty fragment forces the delay to 0 whatever `ms` says, which turns the early exit in
    // `maybeWait` back on.
    slowMs = fragment.empty() ? 0 : ms;
}
} // namespace lockprobe

// C linkage keeps the names unmangled, so calls to the C library's functions bind to these
// definitions.
extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        static const auto fn = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        const int result = fn (m);
        if (result == 0)
            taken (m);
        return result;
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto fn = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        const int result = fn (m);
        // A try that fails because another thread owns the mutex returns non-zero and must not be
        // counted, as no unlock will follow it.
        if (result == 0)
            taken (m);
        return result;
    }

    int pthread_mutex_unlock (pthread_mutex_t* m)
    {
        static const auto fn = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_unlock");
        released (m);
        return fn (m);
    }

    // The flags that make open read a mode argument (O_CREAT, O_TMPFILE on Linux).
    constexpr int createFlags = 0100 | 020000000;

// The mode argument, read only when the flags say one was passed.
#define LOCKPROBE_MODE                  \
    unsigned mode = 0;                  \
    if ((flags & createFlags) != 0)     \
    {                                   \
        va_list args;                   \
        va_start (args, flags);         \
        mode = va_arg (args, unsigned); \
        va_end (args);                  \
    }

// The path is logged before the real call, so a file that is missing or can't be opened is
// recorded too. It is logged before the wait as well, and exactly as the caller passed it, without
// being made absolute.
#define LOCKPROBE_OPEN(name)                                                  \
    int name (const char* path, int flags, ...)                               \
    {                                                                         \
        static const auto fn = real<int (*) (const char*, int, ...)> (#name); \
        touched (path);                                                       \
        maybeWait (path);                                                     \
        LOCKPROBE_MODE                                                        \
        return fn (path, flags, mode);                                        \
    }
    LOCKPROBE_OPEN (open)
    LOCKPROBE_OPEN (open64)

#define LOCKPROBE_OPENAT(name)                                                     \
    int name (int dir, const char* path, int flags, ...)                           \
    {                                                                              \
        static const auto fn = real<int (*) (int, const char*, int, ...)> (#name); \
        touched (path);                                                            \
        maybeWait (path);                                                          \
        LOCKPROBE_MODE                                                             \
        return fn (dir, path, flags, mode);                                        \
    }
    LOCKPROBE_OPENAT (openat)
    LOCKPROBE_OPENAT (openat64)

#define LOCKPROBE_PATH_FN(name)                                            \
    int name (const char* path, void* buffer)                              \
    {                                                                      \
        static const auto fn = real<int (*) (const char*, void*)> (#name); \
        touched (path);                                                    \
        return fn (path, buffer);                                          \
    }
    LOCKPROBE_PATH_FN (stat)
    LOCKPROBE_PATH_FN (stat64)
    LOCKPROBE_PATH_FN (lstat)
    LOCKPROBE_PATH_FN (lstat64)

#define LOCKPROBE_AT_FN(name)                                                        \
    int name (int dir, const char* path, void* buffer, int flags)                    \
    {                                                                                \
        static const auto fn = real<int (*) (int, const char*, void*, int)> (#name); \
        touched (path);                                                              \
        return fn (dir, path, buffer, flags);                                        \
    }
    LOCKPROBE_AT_FN (fstatat)
    LOCKPROBE_AT_FN (fstatat64)

    int access (const char* path, int mode)
    {
        static const auto fn = real<int (*) (const char*, int)> ("access");
        touched (path);
        return fn (path, mode);
    }

    FILE* fopen (const char* path, const char* mode)
    {
        static const auto fn = real<FILE* (*) (const char*, const char*)> ("fopen");
        // Logged here because the C library's `fopen` opens the file internally, without coming
        // back through the `open` wrapper above.
        touched (path);
        return fn (path, mode);
    }

    FILE* fopen64 (const char* path, const char* mode)
    {
        static const auto fn = real<FILE* (*) (const char*, const char*)> ("fopen64");
        touched (path);
        return fn (path, mode);
    }

    // `void*` stands for the directory handle, whose type would need a header this file avoids;
    // with C linkage the return type is not part of the symbol's name.
    void* opendir (const char* path)
    {
        static const auto fn = real<void* (*) (const char*)> ("opendir");
        touched (path);
        return fn (path);
    }
}
