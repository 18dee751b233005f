#include "support/AllocationProbe.h"

#include <cstddef>

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;

inline void countOne() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

// Sanitizers bring their own allocator: g++ announces them with macros, clang with __has_feature.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    #define ORVEL_UNDER_SANITIZER 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define ORVEL_UNDER_SANITIZER 1
    #endif
#endif

#if defined(ORVEL_UNDER_SANITIZER)
namespace allocationprobe
{
bool available() noexcept { return false; }
} // namespace allocationprobe
#else
// glibc's own entry points, so the replacements below only count and pass on.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size) noexcept
{
    countOne();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    countOne();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    countOne();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p) noexcept { __libc_free (p); }

namespace allocationprobe
{
bool available() noexcept { return true; }
} // namespace allocationprobe
#endif

namespace allocationprobe
{
ScopedCount::ScopedCount() noexcept
    : start (allocations)
    , wasArmed (armed)
{
    armed = true;
}
ScopedCount::~ScopedCount() { armed = wasArmed; }
long ScopedCount::count() const noexcept { return allocations - start; }
} // namespace allocationprobe
