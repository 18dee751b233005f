/*
 * Prepares and clears the dormant punch pair: two kick-triggered gain stages, three work buffers,
 * per-channel 20 Hz high-pass and 60 Hz low-pass edge filters, and two 1 kHz filter banks.
 * PunchCompPair::prepare sizes all of it for the spec and leaves every filter reset. reset clears
 * the same state without allocating.
 */
#include "modules/dormant/PunchCompPair.h"

#include <cmath>

void PunchCompPair::Stage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = spec.numChannels < 2 ? 1 : (int) spec.numChannels;
    kickDetector.prepare (sampleRate);
    // At 48 kHz the 40 ms window is 1920 samples.
    windowSamples = (int) std::lround (0.04 * sampleRate);
    // With attackMs 165 at 48 kHz the time constant is 7920 samples, so the coefficient is
    // exp(-1/7920).
    attackCoefficient = std::exp (-1.0 / (attackMs * 0.001 * sampleRate));
    releaseCoefficient = std::exp (-1.0 / (releaseMs * 0.001 * sampleRate));
    reset();
}

void PunchCompPair::Stage::reset() noexcept
{
    kickDetector.reset();
    detectorState = 0.0;
    envelope = 0.0;
    windowCounter = 0;
}

PunchCompPair::FilterBank::FilterBank()
{
    // Skewed so the geometric middle of 20 Hz..20 kHz sits at the centre of the range.
    sweepRange = juce::NormalisableRange<float> (20.0f, 20000.0f);
    // sqrt(20 × 20000) ≈ 632 Hz lands at proportion 0.5 of the range.
    sweepRange.setSkewForCentre (std::sqrt (20.0f * 20000.0f));
}

void PunchCompPair::FilterBank::prepare (const juce::dsp::ProcessSpec& spec, int numChannels, bool highPass)
{
    sampleRate = spec.sampleRate;
    highPassMode = highPass;
    filters.resize ((size_t) std::max (1, numChannels));

    // The cap keeps the cutoff below half the rate; at any rate above about 2041 Hz it stays 1
    // kHz.
    const float hz = std::min (1000.0f, (float) (0.49 * sampleRate));
    for (auto& f : filters)
        f.coefficients = highPass ? juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, hz)
                                  : juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, hz);
    reset();
}

void PunchCompPair::FilterBank::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

void PunchCompPair::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // A channel count or block size of 0 still gives 1, so no work buffer or filter vector is
    // sized to zero.
    const int channels = std::max (1, (int) spec.numChannels);
    const int blockSize = std::max (1, (int) spec.maximumBlockSize);

    for (auto& s : stages)
        s.prepare (spec);

    for (auto& w : work)
        w.setSize (channels, blockSize);

    edgeHighPass.resize ((size_t) channels);
    edgeLowPass.resize ((size_t) channels);
    // The caps only bite below about 122 Hz (60 / 0.49); at ordinary rates the cutoffs are 20 and
    // 60 Hz.
    const auto highPassHz = std::min ((float) (0.49 * sampleRate), 20.0f);
    const auto lowPassHz = std::min ((float) (0.49 * sampleRate), 60.0f);
    for (auto& f : edgeHighPass)
    {
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, highPassHz);
        f.reset();
    }
    for (auto& f : edgeLowPass)
    {
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, lowPassHz);
        f.reset();
    }

    highPassBank.prepare (spec, channels, true);
    lowPassBank.prepare (spec, channels, false);
}

void PunchCompPair::reset() noexcept
{
    for (auto& s : stages)
        s.reset();
    for (auto& w : work)
        w.clear();
    for (auto& f : edgeHighPass)
        f.reset();
    for (auto& f : edgeLowPass)
        f.reset();
    highPassBank.reset();
    lowPassBank.reset();
}
