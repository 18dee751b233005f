#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// Lock-free ring of the last 8192 mono samples after the band processor, written by the audio
// thread and read by the band-processor window's spectrum view. The write counter counts every
// sample ever pushed (wrapping at 32 bits); a reader racing the writer may see a mix of old and
// new samples, which only affects the display.
class ScopeRing
{
public:
    static constexpr int size = 8192;
    static constexpr std::uint32_t mask = 0x1fff;

    ScopeRing() noexcept;

    // Appends (left + right) / 2 of every sample (left twice in a mono block), then publishes
    // the new counter.
    void push (const juce::AudioBuffer<float>& block) noexcept;

    // The newest count samples in time order; asking for more than the ring holds repeats it.
    void copyLatest (float* dest, int count) const noexcept;

    std::uint32_t getWriteCount() const noexcept { return counter.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<float>, size> samples;
    std::atomic<std::uint32_t> counter{ 0 };
};
