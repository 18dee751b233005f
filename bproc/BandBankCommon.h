#pragma once

#include "bproc/MatchedBiquad.h"
#include "dsp/BandGrid.h"
#include "dsp/FloatCompare.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Shared vocabulary of the 21-band banks: one value per band, coefficient rows, the Q law and the
// change tests every setter uses.
namespace bandbank
{
constexpr int numBands = numGridBands;
constexpr float defaultQ = 1.2f;

using Values = std::array<float, numBands>;
using CoefficientsPtr = juce::dsp::IIR::Coefficients<float>::Ptr;
// One coefficient set per band, rewritten in place on redesign; the banks play its sections.
using CoefficientRow = std::array<CoefficientsPtr, numBands>;

// A row of identity second-order sets (allocates; for constructors).
inline CoefficientRow makeCoefficientRow()
{
    CoefficientRow row;
    for (auto& k : row)
        k = toFilterCoefficients ({});
    return row;
}

inline BiquadCoeffs sectionOf (const juce::dsp::IIR::Coefficients<float>& k) noexcept
{
    const auto* raw = k.getRawCoefficients();
    return { raw[0], raw[1], raw[2], raw[3], raw[4] };
}

inline float clampQ (float q) noexcept { return std::clamp (q, 0.3f, 8.0f); }

// The frequency a band filter is designed at: the band frequency clamped to [20 Hz, 0.49 fs].
inline double designFrequency (float frequencyHz, double sampleRate) noexcept
{
    const double f = std::isnan (frequencyHz) ? 20.0 : (double) frequencyHz;
    return std::clamp (f, 20.0, 0.49 * sampleRate);
}

// Linear gain of a level in dB: 0 at -100 dB or below.
inline double gainFromDb (double gainDb) noexcept { return gainDb > -100.0 ? std::pow (10.0, gainDb * 0.05) : 0.0; }

inline int channelCount (const juce::dsp::ProcessSpec& spec) noexcept
{
    return std::max (1, (int) std::min (spec.numChannels, (juce::uint32) 1024));
}

inline size_t blockLength (const juce::dsp::ProcessSpec& spec) noexcept { return (size_t) spec.maximumBlockSize; }

inline double validSampleRate (double fs, double fallback) noexcept
{
    return (std::isfinite (fs) && fs > 0.0) ? fs : fallback;
}

// The band centres for the bank's two grid-warp values; unwarped, exactly the grid.
inline Values gridFrequencies (float warpLow, float warpHigh)
{
    if (warpLow == 0.0f && warpHigh == 0.0f)
        return bandGridFrequencies();

    return warpedBandGrid (warpLow, warpHigh);
}

// Stores each incoming value that is not approximately equal to the stored one and reports the
// band; NaN never replaces a stored value.
template <typename Transform, typename OnChange>
void storeChanged (Values& stored, const Values& incoming, Transform&& transform, OnChange&& changed)
{
    for (int b = 0; b < numBands; ++b)
    {
        if (std::isnan (incoming[(size_t) b]))
            continue;

        const float v = transform (incoming[(size_t) b]);
        if (!approximatelyEqualValues (v, stored[(size_t) b]))
        {
            stored[(size_t) b] = v;
            changed (b);
        }
    }
}

// Copies all values when any differs exactly (NaN entries keep their stored value); true when
// something changed.
inline bool storeIfAnyDiffers (Values& stored, const Values& incoming) noexcept
{
    Values next = stored;
    for (size_t b = 0; b < next.size(); ++b)
        if (!std::isnan (incoming[b]))
            next[b] = incoming[b];

    if (next == stored)
        return false;

    stored = next;
    return true;
}
} // namespace bandbank
