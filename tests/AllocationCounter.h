#pragma once

#include <atomic>

// Counts heap allocations made on the calling thread while a ScopedCount is alive, so tests can
// check that a processing path allocates nothing. The global operator new is replaced in
// AllocationCounter.cpp for the whole test binary.
namespace AllocationCounter
{
    int current() noexcept;

    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();
        int allocations() const noexcept;

    private:
        int start;
    };
}
