#include "modules/match/MatchEq.h"

#include "dsp/FloatCompare.h"
#include "dsp/Gain.h"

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

double MatchEq::gainFactor (double gainDb) noexcept
{
    return std::max (1.0e-15, gainDb > -100.0 ? dbToGainPow (gainDb) : 0.0);
}

void MatchEq::setBandGains (const std::array<float, maxBands>& gainsDb, bool thirdOctave)
{
    if (thirdOctave != thirdOctaveMode)
    {
        thirdOctaveMode = thirdOctave;
        reset();
        markAllStale();
    }

    // The usual block: the same gains as last time. Bands past the count are already off, and a
    // gain that is not a number never compares equal, so it still takes the loop below.
    const int count = bandCount (thirdOctaveMode);
    bool unchanged = true;
    for (int i = 0; i < count; ++i)
        unchanged &= gainsDb[(size_t) i] == lastGainDb[(size_t) i];
    if (unchanged)
        return;

    for (int i = 0; i < maxBands; ++i)
    {
        if (i >= count)
            active[(size_t) i] = false;
        else if (!approximatelyEqualValues (gainsDb[(size_t) i], lastGainDb[(size_t) i]))
            updateBand (i, gainsDb[(size_t) i]);
    }
}

void MatchEq::updateBand (int band, float gainDb)
{
    const auto b = (size_t) band;
    lastGainDb[b] = gainDb;
    // A non-finite gain (a broken fit) switches the band off rather than poisoning it.
    const bool on = std::isfinite (gainDb) && std::abs (gainDb) > 0.01f;

    // A band that comes back starts from silence; one that stays keeps its state.
    if (on && !active[b])
        for (auto& f : filters[b])
            f.reset();

    const float centre = bandCentreHz (band, thirdOctaveMode);
    if (!on || coefficients[b] == nullptr || !(0.45 * sampleRate > centre))
    {
        active[b] = false;
        return;
    }

    *coefficients[b] = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
        sampleRate, centre, bandQ (thirdOctaveMode), (float) gainFactor (gainDb));
    active[b] = true;
}

void MatchEq::process (juce::AudioBuffer<float>& buffer)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void MatchEq::process (float* const* channels, int numBlockChannels, int numSamples)
{
    if (!enabled || channels == nullptr || numSamples <= 0)
        return;

    const int processed = std::min (numChannels, numBlockChannels);
    // The bands run in series, each over every processed channel.
    for (size_t b = 0; b < (size_t) maxBands; ++b)
    {
        if (!active[b])
            continue;
        for (int c = 0; c < processed && c < (int) filters[b].size(); ++c)
        {
            juce::dsp::AudioBlock<float> channel (channels + c, 1, (size_t) numSamples);
            filters[b][(size_t) c].process (juce::dsp::ProcessContextReplacing<float> (channel));
        }
    }
}

juce::dsp::IIR::Coefficients<double> makeMatchBandPeak (int band, bool thirdOctave, double gainDb, double sampleRate)
{
    return juce::dsp::IIR::Coefficients<double> (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (
        sampleRate, MatchEq::bandCentreHz (band, thirdOctave), MatchEq::bandQ (thirdOctave),
        MatchEq::gainFactor (gainDb)));
}

double matchPeakLevelDb (const juce::dsp::IIR::Coefficients<double>& peak, double frequencyHz, double sampleRate)
{
    const double magnitude = peak.getMagnitudeForFrequency (frequencyHz, sampleRate);
    return magnitude > 0.0 ? std::max (-60.0, gainToDb (magnitude)) : -60.0;
}

float matchEqResponseDb (const std::array<float, MatchEq::maxBands>& gainsDb, double frequencyHz, double sampleRate,
                         bool thirdOctave)
{
    double sum = 0.0;
    for (int k = 0; k < MatchEq::bandCount (thirdOctave); ++k)
    {
        const float g = gainsDb[(size_t) k];
        // A non-finite gain is no band at all, as in the filters.
        if (!std::isfinite (g) || std::abs (g) <= 0.001f)
            continue;
        sum += matchPeakLevelDb (makeMatchBandPeak (k, thirdOctave, g, sampleRate), frequencyHz, sampleRate);
    }
    return (float) sum;
}
