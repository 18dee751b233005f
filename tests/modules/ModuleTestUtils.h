#pragma once

#include <algorithm>
#include <functional>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace moduletest
{
// A buffer of silence with one impulse per channel at impulseAt; channel c has height c + 1
// so a swapped or shared channel shows.
inline juce::AudioBuffer<float> impulseBuffer (int numChannels, int numSamples, int impulseAt)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    for (int c = 0; c < numChannels; ++c)
        buffer.setSample (c, impulseAt, (float) (c + 1));
    return buffer;
}

// Runs process over the buffer in consecutive blocks of blockSize (the last one shorter),
// each block a buffer referring to the same memory.
inline void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                             const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        process (block);
    }
}

// Index of the only non-zero sample of the channel, -1 when none, -2 when more than one.
inline int onlyNonZeroIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    int found = -1;
    const float* data = buffer.getReadPointer (channel);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (data[i] != 0.0f)
        {
            if (found >= 0)
                return -2;
            found = i;
        }
    }
    return found;
}

// The peak of a module's output over the input in blocks of blockSize, where runBlock (block,
// second) sets one of two settings and processes the block: the first or the second held still,
// or the two flipped every block.
enum class SettingsSide
{
    first,
    second,
    flipped
};

// A row of such a table: what the second side changes in a module or its settings.
template <typename Target>
struct SettingsFlip
{
    const char* label;
    std::function<void (Target&, bool second)> set;
};

// Odd, so that a flip lands where no power-of-two block puts it.
constexpr int settingsFlipBlock = 17;

inline float peakWithSettings (const juce::AudioBuffer<float>& input, int blockSize, SettingsSide side,
                               const std::function<void (juce::AudioBuffer<float>&, bool second)>& runBlock)
{
    auto out = input;
    float peak = 0.0f;
    int k = 0;
    processInBlocks (out, blockSize,
                     [&] (juce::AudioBuffer<float>& block)
                     {
                         runBlock (block, side == SettingsSide::flipped ? k++ % 2 == 1 : side == SettingsSide::second);
                         for (int ch = 0; ch < block.getNumChannels(); ++ch)
                             peak = std::max (peak, block.getMagnitude (ch, 0, block.getNumSamples()));
                     });
    return peak;
}

inline bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (!std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
            return false;
    return true;
}
} // namespace moduletest
