#include "modules/post/TiltVolumeStage.h"

#include "dsp/FloatCompare.h"
#include "dsp/Gain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double cornerHz = 1000.0;
constexpr double shelfQ = 0.707;

// Gains at or below this level are silence.
constexpr double volumeSilentDb = -100.0;

// b0, b1, b2, a0, a1, a2 divided by a0, so the in-place assignment keeps them as designed.
std::array<float, 6> normalised (const std::array<double, 6>& c) noexcept
{
    const double a0 = c[3];
    return { (float) (c[0] / a0), (float) (c[1] / a0), (float) (c[2] / a0), 1.0f,
             (float) (c[4] / a0), (float) (c[5] / a0) };
}

std::array<float, 6> designLowShelf (double fs, double gainFactor) noexcept
{
    const double a = std::sqrt (std::max (1.0e-15, gainFactor));
    const double w = 2.0 * juce::MathConstants<double>::pi * cornerHz / fs;
    const double cosw = std::cos (w);
    const double beta = std::sin (w) * std::sqrt (a) / shelfQ;

    return normalised ({ a * ((a + 1.0) - (a - 1.0) * cosw + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * cosw),
                         a * ((a + 1.0) - (a - 1.0) * cosw - beta), (a + 1.0) + (a - 1.0) * cosw + beta,
                         -2.0 * ((a - 1.0) + (a + 1.0) * cosw), (a + 1.0) + (a - 1.0) * cosw - beta });
}

std::array<float, 6> designHighShelf (double fs, double gainFactor) noexcept
{
    return normalised (juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (fs, cornerHz, shelfQ, gainFactor));
}
} // namespace

void TiltVolumeStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    channels = std::max (1, numChannels);

    lowCoefficients = new Coefficients (designLowShelf (sampleRate, 1.0));
    highCoefficients = new Coefficients (designHighShelf (sampleRate, 1.0));

    lowShelves.clear();
    highShelves.clear();
    lowShelves.resize ((size_t) channels);
    highShelves.resize ((size_t) channels);
    for (auto& f : lowShelves)
        f.coefficients = lowCoefficients;
    for (auto& f : highShelves)
        f.coefficients = highCoefficients;

    updateShelves();
    reset();
}

void TiltVolumeStage::reset() noexcept
{
    for (auto& f : lowShelves)
        f.reset();
    for (auto& f : highShelves)
        f.reset();
    shelvesAtRest = true;
}

void TiltVolumeStage::setTiltDb (float db) noexcept
{
    if (!std::isfinite (db) || approximatelyEqualValues (db, tiltDb))
        return;

    tiltDb = db;
    updateShelves();
}

void TiltVolumeStage::setVolumeDb (float db) noexcept
{
    if (std::isnan (db))
        return;

    volumeGain = (float) dbToGainPow ((double) std::min (db, 100.0f), volumeSilentDb);
}

void TiltVolumeStage::updateShelves() noexcept
{
    if (lowCoefficients == nullptr)
        return;

    // Written in place: the sets keep their storage (no allocation), and the filters read them
    // only from this same thread.
    *lowCoefficients = designLowShelf (sampleRate, dbToGainPow (-tiltDb / 2.0, volumeSilentDb));
    *highCoefficients = designHighShelf (sampleRate, dbToGainPow (tiltDb / 2.0, volumeSilentDb));

    // A section whose numerator equals its denominator, with b0 exactly 1, gives y = x and keeps
    // both states at exactly 0 while they start there.
    const auto passesThrough = [] (const Coefficients& c)
    {
        const auto* k = c.getRawCoefficients(); // b0, b1, b2, a1, a2 (a0 normalised away)
        return k[0] == 1.0f && k[1] == k[3] && k[2] == k[4];
    };
    shelvesPassThrough = passesThrough (*lowCoefficients) && passesThrough (*highCoefficients);
}

void TiltVolumeStage::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    if (channelData == nullptr || numSamples <= 0)
        return;

    const int count = std::min (numChannels, (int) lowShelves.size());
    const bool runShelves = !(shelvesPassThrough && shelvesAtRest);
    shelvesAtRest = !runShelves;
    for (int ch = 0; ch < count; ++ch)
    {
        if (!runShelves)
        {
            if (volumeGain != 1.0f)
                juce::FloatVectorOperations::multiply (channelData[ch], volumeGain, numSamples);
            continue;
        }

        float* const data[] = { channelData[ch] };
        juce::dsp::AudioBlock<float> block (data, 1, (size_t) numSamples);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        auto& low = lowShelves[(size_t) ch];
        auto& high = highShelves[(size_t) ch];
        low.process (context);
        high.process (context);

        // A non-finite sample would stay in the shelves' states for good; it shows in the
        // block's last output, and the shelves start over from there.
        if (!std::isfinite (channelData[ch][numSamples - 1]))
        {
            low.reset();
            high.reset();
        }

        if (volumeGain != 1.0f)
            juce::FloatVectorOperations::multiply (channelData[ch], volumeGain, numSamples);
    }
}

void TiltVolumeStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

double TiltVolumeStage::getTiltResponseDb (double frequencyHz) const
{
    if (lowCoefficients == nullptr)
        return 0.0;

    const double mag = lowCoefficients->getMagnitudeForFrequency (frequencyHz, sampleRate)
                       * highCoefficients->getMagnitudeForFrequency (frequencyHz, sampleRate);
    return gainToDb (std::max (mag, 1.0e-20));
}
