/*
 * Replaces every global new and delete form so each allocation passes through allocate, which
 * counts it on the calling thread while a ScopedCount is open there. counting is a nesting depth,
 * so scopes may nest, and each scope reports the growth of the per-thread total since its
 * construction; allocations on other threads never enter it.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
    #include <malloc.h>
#endif

namespace
{
    thread_local int counting = 0;
    thread_local int count = 0;

    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (counting > 0)
            ++count;

        // malloc may return null for zero bytes, which operator new would turn into bad_alloc;
        // asking for one byte gives each empty allocation its own pointer.
        if (size == 0)
            size = 1;

        void* p = nullptr;
       #if defined(_WIN32)
        if (alignment != 0) // every aligned new, as its delete takes _aligned_free
        {
            p = _aligned_malloc (size, alignment);
        }
       #else
        // Up to max_align_t, malloc already returns suitably aligned blocks that free can release.
        if (alignment > alignof (std::max_align_t))
        {
            if (posix_memalign (&p, alignment, size) != 0)
                p = nullptr;
        }
       #endif
        else
        {
            p = std::malloc (size);
        }
        return p;
    }

    // Windows keeps over-aligned blocks apart from malloc's; elsewhere free takes both.
    void freeAligned (void* p) noexcept
    {
       #if defined(_WIN32)
        _aligned_free (p);
       #else
        std::free (p);
       #endif
    }
}

int AllocationCounter::current() noexcept { return count; }
AllocationCounter::ScopedCount::ScopedCount() : start (count) { ++counting; }
AllocationCounter::ScopedCount::~ScopedCount() { --counting; }
int AllocationCounter::ScopedCount::allocations() const noexcept { return count - start; }

void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
// The nothrow forms are counted the same but return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }

void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocate (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }

// Unaligned blocks all come from malloc, so free releases them whatever size the sized forms pass.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
