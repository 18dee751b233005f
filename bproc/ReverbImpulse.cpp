#include "bproc/ReverbImpulse.h"

#include <cmath>

namespace
{
// The builder looks for new requests this often; the audio thread never signals it, since
// waking a thread takes a lock.
constexpr int pollMilliseconds = 10;
} // namespace

int reverbImpulseLength (float seconds, double sampleRate) noexcept
{
    return std::max (1, (int) std::ceil (1.5 * (double) seconds * sampleRate));
}

ReverbImpulse makeReverbImpulse (float seconds, double sampleRate, juce::int64 seed)
{
    const int length = reverbImpulseLength (seconds, sampleRate);
    ReverbImpulse impulse{ juce::AudioBuffer<float> (2, length), seconds, sampleRate, seed };

    juce::Random random (seed);
    const double perSample = std::exp (-3.0 / ((double) seconds * sampleRate));

    for (int c = 0; c < 2; ++c)
    {
        float* out = impulse.samples.getWritePointer (c);
        double envelope = 1.0;
        for (int j = 0; j < length; ++j)
        {
            out[j] = (2.0f * random.nextFloat() - 1.0f) * (float) envelope;
            envelope *= perSample;
        }
    }

    return impulse;
}

ReverbImpulse makeRandomReverbImpulse (float seconds, double sampleRate)
{
    return makeReverbImpulse (seconds, sampleRate, juce::Random().getSeed());
}

ReverbImpulseBuilder::ReverbImpulseBuilder()
    : juce::Thread ("Band reverb impulse")
{
}

ReverbImpulseBuilder::~ReverbImpulseBuilder() { stop(); }

void ReverbImpulseBuilder::restart (double newSampleRate)
{
    stop();
    sampleRate = newSampleRate;
    startThread (juce::Thread::Priority::low);
}

void ReverbImpulseBuilder::stop()
{
    stopThread (20000);
    dropSlot();
    builtSerial.store (requestSerial.load());
}

void ReverbImpulseBuilder::request (float seconds) noexcept
{
    requestedSeconds.store (seconds, std::memory_order_relaxed);
    requestSerial.fetch_add (1, std::memory_order_release);
}

bool ReverbImpulseBuilder::isBusy() const noexcept
{
    return builtSerial.load (std::memory_order_acquire) != requestSerial.load (std::memory_order_acquire)
           || slotState.load (std::memory_order_acquire) != empty;
}

void ReverbImpulseBuilder::run()
{
    while (!threadShouldExit())
    {
        const auto serial = requestSerial.load (std::memory_order_acquire);
        if (serial == builtSerial.load (std::memory_order_relaxed))
        {
            wait (pollMilliseconds);
            continue;
        }

        auto impulse = makeRandomReverbImpulse (requestedSeconds.load (std::memory_order_relaxed), sampleRate);
        publish (std::move (impulse));
        builtSerial.store (serial, std::memory_order_release);
    }
}

void ReverbImpulseBuilder::publish (ReverbImpulse&& impulse)
{
    for (;;)
    {
        // An impulse nobody took yet is replaced: only the newest matters.
        int expected = empty;
        if (slotState.compare_exchange_strong (expected, writing, std::memory_order_acquire))
            break;

        expected = full;
        if (slotState.compare_exchange_strong (expected, writing, std::memory_order_acquire))
            break;

        if (threadShouldExit())
            return;

        wait (1); // the audio thread is reading the slot right now
    }

    slot = std::move (impulse); // any replaced buffer is freed here, off the audio thread
    slotState.store (full, std::memory_order_release);
}

void ReverbImpulseBuilder::dropSlot()
{
    // Only called with the thread stopped and the audio thread not running.
    slot = ReverbImpulse{};
    slotState.store (empty, std::memory_order_release);
}
