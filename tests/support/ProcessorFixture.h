#pragma once

#include "core/PlenwickAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace testing_support
{
// Sets a parameter by ID in its own units, as a host automating it would.
inline void setParam (juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* p = apvts.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Renders an impulse at sample 0 through the processor in blocks of blockSize and returns
// the index of the first output sample whose magnitude exceeds half the input's.
inline int measureImpulseDelay (juce::AudioProcessor& proc, int numChannels, int blockSize, int totalSamples)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
        view.clear();
        if (start == 0)
            for (int c = 0; c < numChannels; ++c)
                view.setSample (c, 0, 1.0f);

        proc.processBlock (view, midi);

        for (int i = 0; i < n; ++i)
            if (std::abs (view.getSample (0, i)) > 0.5f)
                return start + i;
    }
    return -1;
}
} // namespace testing_support
