/*
 * Replaces the C allocation functions with versions that call note and then pass the request to
 * glibc. A measurement is arm, the code to be tested, then disarm; its state is global, so only
 * one can run at a time.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRAVLIN_COUNT_ALLOCATIONS 0
#else
#define GRAVLIN_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic<bool> armed { false };
std::atomic<pthread_t> owner {};
std::atomic<long> counted { 0 };

// Runs inside malloc itself, so it must not allocate: that would call it again without end.
inline void note() noexcept
{
    if (armed.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), owner.load (std::memory_order_relaxed)))
        counted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace alloc_count
{
bool available() noexcept
{
    return GRAVLIN_COUNT_ALLOCATIONS != 0;
}

void arm() noexcept
{
    // The count and owner are set before armed, so counting starts with both in place.
    counted.store (0);
    owner.store (pthread_self());
    armed.store (true);
}

long disarm() noexcept
{
    armed.store (false);
    return counted.load();
}
} // namespace alloc_count

#if GRAVLIN_COUNT_ALLOCATIONS
extern "C"
{
// glibc's own entry points; calling malloc from the replacement would recurse.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t n)
{
    note();
    return __libc_malloc (n);
}

void* calloc (std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t n)
{
    // Counts each call, even one that shrinks a block or leaves it in place.
    note();
    return __libc_realloc (p, n);
}

void free (void* p)
{
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign (alignment, n);
}

void* aligned_alloc (std::size_t alignment, std::size_t n)
{
    note();
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t n)
{
    note();
    void* p = __libc_memalign (alignment, n);
    // Failure is reported by the return value, and *out stays untouched.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
