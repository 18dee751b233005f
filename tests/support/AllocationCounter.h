#pragma once

#include <cstddef>

namespace testing_support
{
// Counts heap allocations made on the calling thread while a scope is open. The test program
// replaces the global operator new and malloc-family hooks with counting versions that are
// inactive outside such a scope.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount() noexcept;

    std::size_t count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
} // namespace testing_support
