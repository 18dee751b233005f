#include "core/LatencyCompensator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A ramp of distinct values on the left, its negative on the right, so a sample from the wrong
// place or the wrong channel shows.
juce::AudioBuffer<float> ramp (int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample (0, i, 1.0f + (float) i);
        b.setSample (1, i, -1.0f - (float) i);
    }
    return b;
}

// Runs the signal through in blocks of the pattern's lengths, taken in turn and cut at sample
// `switchAt`, where the active latency of the stages goes from `activeBefore` to `activeAfter`.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int reported, const std::vector<int>& pattern,
                                 int activeBefore, int activeAfter, int switchAt)
{
    LatencyCompensator compensator;
    compensator.prepare (48000.0, reported);
    juce::AudioBuffer<float> out (input);
    for (int start = 0, k = 0; start < out.getNumSamples(); ++k)
    {
        int length = std::min (pattern[(size_t) k % pattern.size()], out.getNumSamples() - start);
        if (start < switchAt)
            length = std::min (length, switchAt - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, length);
        compensator.process (block, start >= switchAt ? activeAfter : activeBefore);
        start += length;
    }
    return out;
}
} // namespace

// However the host cuts the stream, the output is the one sample-by-sample processing gives:
// a plain delay by the reported less the active latency, and a crossfade between the taps when
// that changes. Blocks shorter and longer than the ring, and runs that wrap it, included.
TEST (LatencyCompensator, EveryBlockPatternGivesTheSampleBySampleOutput)
{
    struct Case
    {
        int reported, activeBefore, activeAfter;
    };
    const Case cases[] = { { 100, 30, 30 }, { 100, 0, 0 }, { 100, 100, 100 }, { 37, 5, 30 }, { 300, 280, 0 } };
    const std::vector<std::vector<int>> patterns = { { 512 }, { 61 }, { 7, 200, 1, 33 }, { 4096 }, { 127, 128, 129 } };
    const auto input = ramp (6000);
    const int switchAt = 2048;

    for (const auto& c : cases)
    {
        const auto reference = render (input, c.reported, { 1 }, c.activeBefore, c.activeAfter, switchAt);

        // The reference itself: a plain delay before the switch and once its crossfade is over.
        LatencyCompensator probe;
        probe.prepare (48000.0, c.reported);
        const int delayBefore = c.reported - c.activeBefore, delayAfter = c.reported - c.activeAfter;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const bool settled = i < switchAt || i >= switchAt + probe.getFadeLength() || delayBefore == delayAfter;
            if (!settled)
                continue;
            const int delay = i < switchAt ? delayBefore : delayAfter;
            const float expected = i >= delay ? input.getSample (0, i - delay) : 0.0f;
            ASSERT_EQ (reference.getSample (0, i), expected) << c.reported << " at " << i;
            ASSERT_EQ (reference.getSample (1, i), -expected) << c.reported << " at " << i;
        }

        for (const auto& pattern : patterns)
        {
            const auto out = render (input, c.reported, pattern, c.activeBefore, c.activeAfter, switchAt);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i))
                        << "reported " << c.reported << ", blocks of " << pattern[0] << ", channel " << ch << " at "
                        << i;
        }
    }
}
