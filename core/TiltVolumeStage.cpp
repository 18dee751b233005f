/*
 * Tilts the spectrum around 1 kHz with one low shelf and one high shelf per channel, and holds a
 * volume gain. The tilt is split evenly: the lows are cut by half of it and the highs raised by
 * the other half. Both designs are rebuilt together and shared by every channel's filter.
 * getTiltResponseDb multiplies the magnitudes of channel 0's two filters. prepare must run first,
 * since before it the filter lists are empty and the update and the response do nothing.
 */
#include "core/TiltVolumeStage.h"

#include "core/FloatCompare.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double cornerHz = 1000.0;
constexpr double shelfQ = 0.707;

// Anything at or below -100 dB counts as silence and gives exactly 0 rather than a tiny gain.
double dbToGain (double db) { return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0); }

juce::dsp::IIR::Coefficients<float>::Ptr makeLowShelf (double fs, double gainFactor)
{
    // The square root of the linear gain is the cookbook shelf's A; the floor keeps the root and
    // the later divisions away from zero.
    const double a = std::sqrt (std::max (1.0e-15, gainFactor));
    const double w = 2.0 * juce::MathConstants<double>::pi * cornerHz / fs;
    const double cosw = std::cos (w);
    const double beta = std::sin (w) * std::sqrt (a) / shelfQ;

    const double b0 = a * ((a + 1.0) - (a - 1.0) * cosw + beta);
    const double b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosw);
    const double b2 = a * ((a + 1.0) - (a - 1.0) * cosw - beta);
    const double a0 = (a + 1.0) + (a - 1.0) * cosw + beta;
    const double a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosw);
    const double a2 = (a + 1.0) + (a - 1.0) * cosw - beta;

    return new juce::dsp::IIR::Coefficients<float> ((float) (b0 / a0), (float) (b1 / a0), (float) (b2 / a0), 1.0f,
                                                    (float) (a1 / a0), (float) (a2 / a0));
}
} // namespace

void TiltVolumeStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    channels = std::max (1, numChannels);

    lowShelves.clear();
    highShelves.clear();
    lowShelves.resize ((size_t) channels);
    highShelves.resize ((size_t) channels);
    updateShelves();
    reset();
}

void TiltVolumeStage::reset() noexcept
{
    for (auto& f : lowShelves)
        f.reset();
    for (auto& f : highShelves)
        f.reset();
}

void TiltVolumeStage::setTiltDb (float db)
{
    // Non-finite or unchanged tilts skip the redesign, which allocates new coefficient objects.
    if (!std::isfinite (db) || approximatelyEqualValues (db, tiltDb))
        return;

    tiltDb = db;
    updateShelves();
}

void TiltVolumeStage::setVolumeDb (float db) noexcept
{
    if (std::isnan (db))
        return;

    // Values above +100 dB are capped so the gain stays finite, while -inf and anything at or
    // below -100 dB give 0.
    volumeGain = (float) dbToGain (std::min (db, 100.0f));
}

void TiltVolumeStage::updateShelves()
{
    if (lowShelves.empty())
        return;

    const auto low = makeLowShelf (sampleRate, dbToGain (-tiltDb / 2.0));
    const auto high = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, (float) cornerHz, (float) shelfQ,
                                                                          (float) dbToGain (tiltDb / 2.0));

    // Coefficient sets are reference counted: a filter never sees a half-written design.
    for (auto& f : lowShelves)
        f.coefficients = low;
    for (auto& f : highShelves)
        f.coefficients = high;
}

double TiltVolumeStage::getTiltResponseDb (double frequencyHz) const
{
    if (lowShelves.empty())
        return 0.0;

    const double mag = lowShelves[0].coefficients->getMagnitudeForFrequency (frequencyHz, sampleRate)
                       * highShelves[0].coefficients->getMagnitudeForFrequency (frequencyHz, sampleRate);
    return 20.0 * std::log10 (std::max (mag, 1.0e-20));
}
