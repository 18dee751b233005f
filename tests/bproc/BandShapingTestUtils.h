#pragma once

#include "BandTestUtils.h"

// What the tests of the Haas, reverb-send, transient, saturation and fill banks share.
namespace shapingtest
{
constexpr double shapingRate = 48000.0;

inline const BandFrequencies& grid() { return bandGridFrequencies(); }

// Every band 0 but one.
inline bandbank::Values oneBand (size_t band, float value)
{
    bandbank::Values v{};
    v[band] = value;
    return v;
}

// The band-pass a bank isolates a band with at the default Q, as a framework filter, to check the
// banks against.
inline juce::dsp::IIR::Filter<float> bandPass (size_t band, double rate = shapingRate)
{
    return juce::dsp::IIR::Filter<float> (
        toFilterCoefficients (designMatchedBiquad (MatchedShape::bandPass, grid()[band], 0.0, 1.2, rate)));
}
} // namespace shapingtest
