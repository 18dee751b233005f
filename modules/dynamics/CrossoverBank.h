#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>

// The crossover rule of MULTI and M/S: the first crossover at least 30 Hz, each at least a
// third of an octave above the one below, each capped so the set fits under 16 kHz.
std::array<float, 4> sanitiseCrossovers (const std::array<float, 4>& hz) noexcept;

// Five-band split filters over four crossovers: a low-pass and a high-pass per crossover and
// the all-pass copies that keep every band in phase with the bands above it.
class CrossoverBank
{
public:
    using Filter = juce::dsp::LinkwitzRileyFilter<float>;

    CrossoverBank();

    // Prepares every filter for the rate, block and channels (withAllPass false skips the all-passes,
    // for splits that are only measured) and forgets the designed frequencies. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec, bool withAllPass = true);
    void reset();

    // Moves each crossover whose frequency changed (approximate comparison) to
    // min(0.45 × sample rate, hz); filter states are kept.
    void setCrossovers (const std::array<float, 4>& hz);

    const std::array<float, 4>& getDesignedHz() const noexcept { return lastHz; }

    std::array<Filter, 4> lowPass;
    std::array<Filter, 4> highPass;
    std::array<std::array<Filter, 4>, 5> allPass;

private:
    double sampleRate = 44100.0;
    bool allPassUsed = true;
    std::array<float, 4> lastHz{ -1.0f, -1.0f, -1.0f, -1.0f };
};
