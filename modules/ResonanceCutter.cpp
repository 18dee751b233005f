/*
 * RESO keeps up to seven peak cuts, each with one filter per channel, a narrow and a wide
 * band-pass detector, and smoothed powers. It also holds the shared LEARN capture state. prepare
 * designs everything flat and sets dirty. Setters set dirty only on a real change, and
 * needsRedesign reports it. startLearn runs on the message thread, but a stop request becomes
 * Stopped only when process next runs on the audio thread.
 */
#include "modules/ResonanceCutter.h"

#include "core/FloatCompare.h"

#include <cmath>

ResonanceCutter::ResonanceCutter()
{
    // Stored explicitly, so meter reads before prepare return 0.
    for (auto& m : cutMeterDb)
        m.store (0.0f);
}

void ResonanceCutter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);

    for (size_t i = 0; i < (size_t) numCuts; ++i)
    {
        // A gain factor of 1.0 makes the peak flat until a cut is designed.
        cutCoefficients[i] = new Coefficients (
            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, 1000.0f, 4.0f, 1.0f));
        // Every channel filter of a cut shares one coefficient object.
        cutFilters[i].resize ((size_t) channels);
        for (auto& f : cutFilters[i])
        {
            f.coefficients = cutCoefficients[i];
            f.reset();
        }

        designedCuts[i] = ResonanceCut{};
        active[i] = false;

        detectorNarrow[i].coefficients = Coefficients::makeBandPass (sampleRate, 1000.0f, 4.0f);
        detectorWide[i].coefficients = Coefficients::makeBandPass (sampleRate, 1000.0f, 0.7f);
        detectorNarrow[i].reset();
        detectorWide[i].reset();

        narrowPower[i] = widePower[i] = cutAmountDb[i] = 0.0f;
        cutMeterDb[i].store (0.0f);
    }
    dirty = true;

    // These are one-pole coefficients per 32-sample chunk, with 10 ms attack and 150 ms release.
    // At 48000 Hz, attack is 1 − e^(−32/480) ≈ 0.0645 and release is 1 − e^(−32/7200) ≈ 0.0044.
    chunkAttack = (float) (1.0 - std::exp (-32.0 / (0.010 * sampleRate)));
    chunkRelease = (float) (1.0 - std::exp (-32.0 / (0.150 * sampleRate)));
    monoWork.assign ((size_t) std::max (0, (int) spec.maximumBlockSize), 0.0f);

    window.resize ((size_t) captureSize);
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / captureSize));

    monoCapture.assign ((size_t) captureSize, 0.0f);
    sideCapture.assign ((size_t) captureSize, 0.0f);
    // Twice captureSize, matching the working space a real-only transform of order 13 (8192
    // points) uses.
    fftWork.assign ((size_t) captureSize * 2, 0.0f);
    monoPowerSum.assign ((size_t) spectrumBins, 0.0);
    sidePowerSum.assign ((size_t) spectrumBins, 0.0);
    // Any running capture is abandoned here: counters are cleared and the state returns to Idle.
    fillPosition = 0;
    framesCounted.store (0);
    learnState.store (learnIdle);
    stopRequested.store (false);
}

void ResonanceCutter::reset()
{
    for (size_t i = 0; i < (size_t) numCuts; ++i)
    {
        for (auto& f : cutFilters[i])
            f.reset();
        detectorNarrow[i].reset();
        detectorWide[i].reset();
        narrowPower[i] = widePower[i] = cutAmountDb[i] = 0.0f;
    }
}

void ResonanceCutter::setDepth (float depthFraction) noexcept
{
    // A non-finite input falls back to 1.0, and the rest is clamped to 0..1.5, so 2.0 becomes 1.5.
    const float d = std::isfinite (depthFraction) ? juce::jlimit (0.0f, 1.5f, depthFraction) : 1.0f;
    if (!approximatelyEqualValues (d, depth))
    {
        depth = d;
        dirty = true;
    }
}

void ResonanceCutter::setDynamic (bool shouldBeDynamic) noexcept
{
    if (shouldBeDynamic != dynamic)
    {
        dynamic = shouldBeDynamic;
        dirty = true;
    }
}

void ResonanceCutter::setCut (int index, bool on, float freqHz, float gainDb, float q) noexcept
{
    // Out-of-range indices are ignored.
    if (index < 0 || index >= numCuts)
        return;

    auto& cut = cuts[(size_t) index];
    // An unchanged cut returns without setting dirty, so repeated identical calls cause no
    // redesign.
    if (on == cut.on && approximatelyEqualValues (freqHz, cut.freqHz) && approximatelyEqualValues (gainDb, cut.gainDb)
        && approximatelyEqualValues (q, cut.q))
        return;

    cut = ResonanceCut{ on, freqHz, gainDb, q };
    dirty = true;
}

bool ResonanceCutter::startLearn() noexcept
{
    // Refusing while Learning keeps partial sums intact; from Idle or Stopped a fresh capture
    // starts.
    if (learnState.load() == learnLearning)
        return false;

    std::fill (monoPowerSum.begin(), monoPowerSum.end(), 0.0);
    std::fill (sidePowerSum.begin(), sidePowerSum.end(), 0.0);
    fillPosition = 0;
    framesCounted.store (0);
    stopRequested.store (false);
    // The state is stored last, so an audio thread that reads Learning also sees the cleared sums
    // and counters.
    learnState.store (learnLearning);
    return true;
}

void ResonanceCutter::process (juce::AudioBuffer<float>& buffer)
{
    const int n = std::min (channels, buffer.getNumChannels());
    if (n <= 0 || buffer.getNumSamples() <= 0)
        return;

    // exchange clears the request even when not Learning, so a stale request cannot stop a later
    // capture.
    if (stopRequested.exchange (false) && learnState.load() == learnLearning)
        learnState.store (learnStopped);

    // The capture and the cuts join here with RESO's signal path; until then the block passes.
    if (!enabled)
        return;
}
