#pragma once

#include "air/AirSections.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// Harmonics made from the input's own highs: the input above 6 kHz saturated by a tanh table at
// four times the rate. The module mixes the result, after its ring-protect cut, into the fill.
// The oversampler's own filter delay is left uncompensated: the exciter lags the dry path by it.
class AirExciter
{
public:
    static constexpr int tableSize = 2048;

    // Builds the table, a new oversampler for two channels and the work buffer. Allocates.
    void prepare (int maximumBlockSize);

    void reset() noexcept;

    // The pre-pass over a whole block: both channels through the high-pass (rounded to float),
    // up, shaped, and down again into the work buffer. `highPass` keeps its own per-channel state.
    void prePass (const float* left, const float* right, int numSamples, AirBiquad& highPass) noexcept;

    // Sample i of the finished exciter signal of channel c (after prePass).
    float sample (int channel, int i) const noexcept { return work.getSample (channel, i); }

    // The table lookup with linear interpolation over -1..1; beyond it the end entries.
    float shape (float x) const noexcept
    {
        const double p = ((double) x + 1.0) * 1023.5;
        if (p <= 0.0)
            return table[0];
        if (p >= (double) (tableSize - 1))
            return table[tableSize - 1];
        const auto i = (int) p;
        const double f = p - (double) i;
        return (float) (table[(size_t) i] * (1.0 - f) + table[(size_t) i + 1] * f);
    }

    bool isPrepared() const noexcept { return oversampler != nullptr; }

private:
    std::array<float, tableSize> table{};
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> work;
};
