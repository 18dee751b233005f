#pragma once

// Counts heap allocations (malloc, calloc, realloc, and so every operator new and every
// JUCE HeapBlock) made by the calling thread while a probe is alive. The counting
// replacements of the C allocator live in AllocationProbe.cpp; under a sanitizer, which
// brings its own allocator, nothing is counted and available() is false.
namespace allocationprobe
{
bool available() noexcept;

class ScopedCount
{
public:
    ScopedCount() noexcept;
    ~ScopedCount();
    ScopedCount (const ScopedCount&) = delete;
    ScopedCount& operator= (const ScopedCount&) = delete;

    // Allocations on this thread since the probe was made.
    long count() const noexcept;

private:
    long start;
    bool wasArmed;
};
} // namespace allocationprobe
