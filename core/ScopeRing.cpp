/*
 * Writes averaged stereo blocks into the ring and reads back the newest samples. push publishes
 * the advanced counter with release order, and copyLatest acquires it before reading the slots
 * just behind it.
 */
#include "core/ScopeRing.h"

ScopeRing::ScopeRing() noexcept
{
    for (auto& s : samples)
        s.store (0.0f, std::memory_order_relaxed);
}

void ScopeRing::push (const juce::AudioBuffer<float>& block) noexcept
{
    const int channels = block.getNumChannels();
    const int n = block.getNumSamples();
    if (channels <= 0 || n <= 0)
        return;

    const float* left = block.getReadPointer (0);
    const float* right = block.getReadPointer (channels > 1 ? 1 : 0);
    const std::uint32_t w = counter.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
        samples[(w + (std::uint32_t) i) & mask].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);

    counter.exchange (w + (std::uint32_t) n, std::memory_order_release);
}

void ScopeRing::copyLatest (float* dest, int count) const noexcept
{
    if (dest == nullptr || count <= 0)
        return;

    const std::uint32_t w = counter.load (std::memory_order_acquire);
    // Unsigned subtraction wraps, so start stays right after the 32-bit counter rolls over, and
    // the mask keeps every index inside the 8192 slots.
    const std::uint32_t start = w - (std::uint32_t) count;

    for (int i = 0; i < count; ++i)
        dest[i] = samples[(start + (std::uint32_t) i) & mask].load (std::memory_order_relaxed);
}
