#include "air/AirRepair.h"

#include <algorithm>
#include <cmath>
#include <limits>

int AirRepair::alignmentDelayFor (double fs) noexcept
{
    return (int) std::lround (0.005 * fs) + std::max (8, (int) std::floor (0.006 * fs + 0.5));
}

void AirRepair::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0) ? spec.sampleRate : 48000.0;
    maximumBlockSize = (int) std::min (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());

    const auto ringSize = (size_t) (getAlignmentDelay() + 4097);
    for (auto& ring : dryAlignment)
        ring.assign (ringSize, 0.0f);

    reset();
}

void AirRepair::reset() noexcept
{
    for (auto& ring : dryAlignment)
        std::fill (ring.begin(), ring.end(), 0.0f);

    writeIndex = 0;
}

int AirRepair::getLatency() const noexcept
{
    if (!settings.enabled)
        return 0;

    return getAlignmentDelay() + (settings.deringer.hd ? 4096 : 2048);
}

void AirRepair::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();
    if (block.getNumChannels() < 2 || n < 1 || n > (size_t) maximumBlockSize || dryAlignment[0].empty())
        return;

    // The ring always runs, so switching the module on plays a continuous delayed signal.
    const int size = (int) dryAlignment[0].size();
    const int delay = std::min (getLatency(), size - 1);
    const bool enabled = settings.enabled;
    float* data[2] = { block.getChannelPointer (0), block.getChannelPointer (1) };

    for (size_t i = 0; i < n; ++i)
    {
        int readIndex = writeIndex - delay;
        if (readIndex < 0)
            readIndex += size;

        for (size_t c = 0; c < 2; ++c)
        {
            auto& ring = dryAlignment[c];
            ring[(size_t) writeIndex] = data[c][i];
            if (enabled)
                data[c][i] = ring[(size_t) readIndex];
        }

        if (++writeIndex == size)
            writeIndex = 0;
    }
}
