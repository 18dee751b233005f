#include "modules/MatchEq.h"

#include "core/FloatCompare.h"

#include <cmath>

MatchEq::MatchEq() = default;

float MatchEq::bandCentreHz (int band, bool thirdOctave) noexcept
{
    return thirdOctave ? 25.0f * std::pow (2.0f, (float) band / 3.0f) : 31.25f * std::pow (2.0f, (float) band);
}

void MatchEq::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = std::max (1, (int) spec.numChannels);

    for (int k = 0; k < maxBands; ++k)
    {
        // Flat until the first gains arrive with the real centres.
        auto& c = coefficients[(size_t) k];
        c = new Coefficients (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            sampleRate, bandCentreHz (k % 10, false), 1.41f, 1.0f));

        auto& bandFilters = filters[(size_t) k];
        bandFilters.resize ((size_t) numChannels);
        for (auto& f : bandFilters)
        {
            f.coefficients = c;
            f.reset();
        }
    }

    markAllStale();
}

void MatchEq::reset()
{
    for (auto& bandFilters : filters)
        for (auto& f : bandFilters)
            f.reset();
}

void MatchEq::markAllStale() noexcept
{
    lastGainDb.fill (staleGainDb);
    active.fill (false);
}

void MatchEq::setBandGains (const std::array<float, maxBands>& gainsDb, bool thirdOctave)
{
    if (thirdOctave != thirdOctaveMode)
    {
        thirdOctaveMode = thirdOctave;
        reset();
        markAllStale();
    }

    const int bandsInMode = thirdOctaveMode ? 29 : 10;
    for (int i = 0; i < maxBands; ++i)
    {
        const auto band = (size_t) i;
        if (i >= bandsInMode)
        {
            active[band] = false;
            continue;
        }

        const float g = gainsDb[band];
        if (approximatelyEqualValues (g, lastGainDb[band]))
            continue;

        lastGainDb[band] = g;
        // A non-finite gain (a broken fit) switches the band off rather than poisoning it.
        const bool on = std::isfinite (g) && std::abs (g) > 0.01f;

        // A band that comes back starts from silence; one that stays keeps its state.
        if (on && !active[band])
            for (auto& f : filters[band])
                f.reset();

        if (!on || coefficients[band] == nullptr)
        {
            active[band] = false;
            continue;
        }

        const float centre = bandCentreHz (i, thirdOctaveMode);
        if (0.45 * sampleRate > centre)
        {
            // A gain of -100 dB or below is a factor 0, floored so the design stays finite.
            const float factor = g > -100.0f ? std::pow (10.0f, g / 20.0f) : 0.0f;
            *coefficients[band] = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
                sampleRate, centre, bandQ (thirdOctaveMode), std::max (1.0e-15f, factor));
            active[band] = true;
        }
        else
        {
            active[band] = false;
        }
    }
}

void MatchEq::process (juce::AudioBuffer<float>& buffer)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void MatchEq::process (float* const* channels, int numBlockChannels, int numSamples)
{
    if (!enabled || channels == nullptr || numSamples <= 0 || numBlockChannels <= 0)
        return;

    // The band filters run here once MATCH's signal path lands; until then the block passes.
}
