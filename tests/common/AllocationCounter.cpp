/*
 * Replaces the process's allocation functions with versions that pass through note() before doing
 * the real work. Between start() and stop(), note() counts the calls made by the one thread that
 * armed it. The preprocessor picks one of two sets: the global operator new and delete under a
 * sanitizer, or the malloc family on top of glibc otherwise. The state is process-wide, so one
 * measurement can run at a time.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GRAVLIN_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The feature test is nested because a compiler without __has_feature could not parse it in the
// same condition as the defined() check.
#define GRAVLIN_SANITIZER_OWNS_MALLOC 1
#endif
#endif
#ifndef GRAVLIN_SANITIZER_OWNS_MALLOC
#define GRAVLIN_SANITIZER_OWNS_MALLOC 0
#endif

namespace {
// No thread_local here: the hooks below run inside malloc itself.
std::atomic<bool> armed{false};
std::atomic<pthread_t> owner{};
std::atomic<long> counted{0};

// Must not allocate, since that would re-enter the hooks. Relaxed loads are enough for the arming
// thread, which sees its own stores in order; frees do not come here.
inline void note() noexcept {
    if (armed.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), owner.load(std::memory_order_relaxed)))
        counted.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace alloc_counter {
// When false, a count of zero says nothing about direct malloc calls from C code.
bool countsMalloc() noexcept {
    return GRAVLIN_SANITIZER_OWNS_MALLOC == 0;
}

void start() noexcept {
    // Disarmed first, so the count and the owner are not replaced while hooks still act on them. A
    // second start() drops the earlier count and makes its caller the owner.
    armed.store(false);
    counted.store(0);
    owner.store(pthread_self());
    armed.store(true);
}

long stop() noexcept {
    armed.store(false);
    // The count stays until the next start(), so a repeated stop() returns the same number.
    return counted.load();
}
}  // namespace alloc_counter

#if GRAVLIN_SANITIZER_OWNS_MALLOC
// The sanitizer's malloc stays; the global operator new (which everything
// C++ goes through) is counted instead.
namespace {
void* counted_new(std::size_t size) {
    note();
    // malloc(0) may return null, which would look like a failure here, so a zero size asks for one
    // byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* counted_new_aligned(std::size_t size, std::align_val_t align) {
    note();
    const auto a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc traditionally requires: 40 bytes
    // at alignment 32 become 64. Size zero stays zero and is raised to one alignment unit below.
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return counted_new(size);
}
void* operator new[](std::size_t size) {
    return counted_new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The throwing helper does the work and its exception becomes null; the attempt has been
    // counted by then.
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) {
    return counted_new_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return counted_new_aligned(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return counted_new_aligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
// Both helpers get their memory from the C allocator, so every form of delete, sized or aligned,
// can end in free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
#else
// malloc and its relatives, on top of glibc's own entry points. The C++
// runtime's operator new lands here too, so each allocation counts once.
extern "C" {
// Calling these names instead of malloc and the others keeps the replacements below from calling
// themselves.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    note();
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n) {
    // Each call counts as one allocation, even when the block shrinks or stays in place.
    note();
    return __libc_realloc(p, n);
}

// Replaced along with the allocating functions so that blocks go back to the allocator they came
// from.
void free(void* p) {
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t n) {
    note();
    return __libc_memalign(alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n) {
    note();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    note();
    void* p = __libc_memalign(alignment, n);
    // Failure is reported through the return value, and the caller's pointer is written only on
    // success.
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif
