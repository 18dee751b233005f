#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>

// The synthetic impulse of the band reverb send: two channels of white noise decaying by e^3
// (about 26 dB) per reverb time and ending 1.5 reverb times after its start.
struct ReverbImpulse
{
    juce::AudioBuffer<float> samples;
    float seconds = 0.0f;
    double sampleRate = 0.0;
    juce::int64 seed = 0; // the noise generator's seed, so the same impulse can be made again
};

// ceil(1.5 * seconds * sampleRate) samples, at least 1.
int reverbImpulseLength (float seconds, double sampleRate) noexcept;

// The impulse drawn from a generator seeded with `seed`: channel 0 first, then channel 1
// continuing the same sequence. Allocates.
ReverbImpulse makeReverbImpulse (float seconds, double sampleRate, juce::int64 seed);

// The impulse from a freshly, randomly seeded generator, so every build sounds different.
ReverbImpulse makeRandomReverbImpulse (float seconds, double sampleRate);

// Builds impulses on a background thread for the audio thread, which only asks and collects
// without waiting or allocating. Only the newest request counts; a finished impulse waits in
// a single slot until it is taken or replaced by a newer one.
class ReverbImpulseBuilder : private juce::Thread
{
public:
    ReverbImpulseBuilder();
    ~ReverbImpulseBuilder() override;

    // Not on the audio thread: stops a build in progress, drops an impulse not yet taken, and
    // (re)starts the thread for this rate.
    void restart (double sampleRate);

    // Stops the thread and drops what it held.
    void stop();

    // Audio thread, wait-free: asks for an impulse of this reverb time.
    void request (float seconds) noexcept;

    // Audio thread, wait-free: when a finished impulse of this reverb time is waiting, calls
    // use (ReverbImpulse&), which moves the samples out, and returns true. An impulse of another
    // time stays until a newer build replaces it, so its memory is never freed here.
    template <typename Use>
    bool take (float seconds, Use&& use) noexcept
    {
        int expected = full;
        if (!slotState.compare_exchange_strong (expected, reading, std::memory_order_acquire))
            return false;

        const bool matches = slot.seconds == seconds;
        if (matches)
            use (slot);

        slotState.store (matches ? empty : full, std::memory_order_release);
        return matches;
    }

    // True while a request has not been built and collected yet; for tests and diagnostics.
    bool isBusy() const noexcept;

private:
    enum SlotState
    {
        empty,
        writing,
        full,
        reading
    };

    void run() override;
    void publish (ReverbImpulse&& impulse);
    void dropSlot();

    double sampleRate = 48000.0;
    std::atomic<float> requestedSeconds{ 0.0f };
    std::atomic<juce::uint32> requestSerial{ 0 };
    std::atomic<juce::uint32> builtSerial{ 0 };
    ReverbImpulse slot;
    std::atomic<int> slotState{ empty };
};
