#pragma once

#include "core/PlenwickAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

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
// the index of the first output sample where the output, folded with the shape the impulse
// leaves with, exceeds half the input. The default shape is the impulse itself; a stage that
// is an allpass at rest (AIR) spreads it, and folding with that allpass's response gathers
// it back into one peak at its pure delay.
inline int measureImpulseDelay (juce::AudioProcessor& proc, int numChannels, int blockSize, int totalSamples,
                                const std::vector<double>& shape = { 1.0 })
{
    std::vector<float> output;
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
        output.insert (output.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
    }
    for (size_t i = 0; i + shape.size() <= output.size(); ++i)
    {
        double folded = 0.0;
        for (size_t j = 0; j < shape.size(); ++j)
            folded += output[i + j] * shape[j];
        if (std::abs (folded) > 0.5)
            return (int) i;
    }
    return -1;
}
} // namespace testing_support
