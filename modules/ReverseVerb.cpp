/*
 * REVERSE feeds a kick-triggered swell through a convolution reverb whose wet path has per-channel
 * low- and high-pass filters on shared coefficient objects. Setters replace non-finite input with
 * defaults and skip unchanged values. A decay change only marks the impulse pending, and
 * rebuildImpulseIfNeeded builds and loads it. That step allocates, so it belongs off the audio
 * thread. prepare sets sentinel values so the impulse and filters are always designed for the new
 * rate.
 */
#include "modules/ReverseVerb.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace
{
// Non-finite input becomes 1000 Hz. The upper bound stays below Nyquist: at 44100 Hz it is 21609
// Hz, so 30000 becomes 21609.
float clampToBand (float hz, double sampleRate) noexcept
{
    return std::isfinite (hz) ? juce::jlimit (20.0f, (float) (0.49 * sampleRate), hz) : 1000.0f;
}
} // namespace

juce::AudioBuffer<float> makeReverseVerbImpulse (float decaySeconds, double sampleRate)
{
    // The decay is at least 0.05 s, and the length is 1.5 decays. For example, 1.2 s at 48000 Hz
    // gives 86400 samples per channel.
    const double t = std::max (0.05, (double) decaySeconds);
    const int length = std::max (1, (int) std::ceil (t * sampleRate * 1.5));
    juce::AudioBuffer<float> impulse (2, length);

    // The fixed seed makes the same decay and rate always give the same impulse.
    juce::Random random (1);
    double sumSquares = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        auto* data = impulse.getWritePointer (c);
        for (int j = 0; j < length; ++j)
        {
            // The envelope reaches e^−3 ≈ 0.05 (about −26 dB) at one decay time and e^−4.5 ≈ 0.011
            // at the end.
            const float envelope = (float) std::exp (-3.0 * j / (t * sampleRate));
            data[j] = envelope * (2.0f * random.nextFloat() - 1.0f);
            sumSquares += (double) data[j] * data[j];
        }
    }

    // The RMS is taken over both channels, and the divisor is at least 1. A near-silent impulse is
    // left unscaled rather than amplified by a huge gain.
    const double rms = std::sqrt (sumSquares / std::max (1.0, 2.0 * length));
    if (rms > 1.0e-8)
        impulse.applyGain ((float) (0.01 / rms));
    return impulse;
}

ReverseVerb::ReverseVerb() = default;

void ReverseVerb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);
    const int blockSize = std::max (1, (int) spec.maximumBlockSize);

    wetBuffer.setSize (channels, blockSize);
    highPassCopy.setSize (channels, blockSize);
    swellGains.assign ((size_t) blockSize, 0.0f);
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });

    // Shared coefficient objects, later redesigned in place so the setters never allocate.
    lowPassCoefficients =
        juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, clampToBand (8000.0f, sampleRate));
    highPassCoefficients =
        juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, clampToBand (200.0f, sampleRate));
    lowPassFilters.resize ((size_t) channels);
    highPassFilters.resize ((size_t) channels);
    for (auto& f : lowPassFilters)
    {
        f.coefficients = lowPassCoefficients;
        f.reset();
    }
    for (auto& f : highPassFilters)
    {
        f.coefficients = highPassCoefficients;
        f.reset();
    }

    kickDetector.prepare (sampleRate);
    // The stored kick values are reapplied, so they survive a new prepare.
    kickDetector.setParameters (kickThresholdDb, kickDetectHz, kickLowCutHz);
    reset();

    // The −1 sentinels make setDecaySeconds(1.2) see a change and mark the impulse pending, which
    // the rebuild then loads. Each prepare therefore returns decay to 1.2 s.
    appliedDecay = -1.0f;
    decaySeconds = -1.0f;
    setDecaySeconds (1.2f);
    rebuildImpulseIfNeeded();

    appliedLowPassHz = -1.0f;
    appliedHighPassHz = -1.0f;
    // These update calls design unconditionally and record the applied frequencies, which the
    // setters later compare against.
    updateLowPass (8000.0f);
    updateHighPass (200.0f);

    // The swell length depends on the sample rate, so it is recomputed.
    updateSwellLength();
}

void ReverseVerb::reset()
{
    for (auto& f : lowPassFilters)
        f.reset();
    for (auto& f : highPassFilters)
        f.reset();
    convolution.reset();
    kickDetector.reset();
    ramp = 2.0f;
    sampleCounter = 0;
    lastTrigger = -1000000;
    indicatorCountdown = 0;
    indicatorFlag = false;
}

void ReverseVerb::setCurve (float exponent) noexcept
{
    // Non-finite input gives 1; anything else is at least 0.05.
    curve = std::isfinite (exponent) ? std::max (exponent, 0.05f) : 1.0f;
}

void ReverseVerb::setKickSettings (float thresholdDb, float detectFreqHz, float loCutHz) noexcept
{
    // This is an exact comparison, so only an identical triple skips reconfiguring the detector.
    if (thresholdDb == kickThresholdDb && detectFreqHz == kickDetectHz && loCutHz == kickLowCutHz)
        return;

    kickThresholdDb = thresholdDb;
    kickDetectHz = detectFreqHz;
    kickLowCutHz = loCutHz;
    kickDetector.setParameters (thresholdDb, detectFreqHz, loCutHz);
}

void ReverseVerb::setTempo (float bpm) noexcept
{
    const float t = std::isfinite (bpm) ? std::max (bpm, 1.0f) : 120.0f;
    if (!approximatelyEqualValues (t, tempo))
    {
        tempo = t;
        updateSwellLength();
    }
}

void ReverseVerb::setLengthBeats (float beats) noexcept
{
    const float b = std::isfinite (beats) ? std::max (beats, 0.01f) : 1.0f;
    if (!approximatelyEqualValues (b, lengthBeats))
    {
        lengthBeats = b;
        updateSwellLength();
    }
}

void ReverseVerb::updateSwellLength() noexcept
{
    // Capped so a huge rate or length cannot overflow the 64-bit count.
    const double s = juce::jlimit (1.0, 1.0e12, 60.0 / tempo * lengthBeats * sampleRate);
    swellLengthSamples = (std::int64_t) s;
    rampIncrement = (float) (1.0 / s);
}

void ReverseVerb::setWet (float gain) noexcept
{
    // Non-finite input silences the wet signal rather than using a default level.
    wetGain = std::isfinite (gain) ? juce::jlimit (0.0f, 2.0f, gain) : 0.0f;
}

void ReverseVerb::setDecaySeconds (float seconds) noexcept
{
    const float t = std::isfinite (seconds) ? std::max (seconds, 0.05f) : 1.2f;
    if (approximatelyEqualValues (t, decaySeconds))
        return;

    decaySeconds = t;
    // The comparison is against what the convolution holds, so setting decay back to the loaded
    // value clears a pending rebuild.
    impulsePending = !approximatelyEqualValues (t, appliedDecay);
}

void ReverseVerb::rebuildImpulseIfNeeded()
{
    // decaySeconds is ≤ 0 only while it still holds its −1 initial value.
    if (!impulsePending || decaySeconds <= 0.0f)
        return;

    appliedDecay = decaySeconds;
    impulsePending = false;
    // Trim and Normalise are off, so the impulse keeps its full length and its 0.01 RMS scaling.
    // Stereo uses both impulse channels.
    convolution.loadImpulseResponse (makeReverseVerbImpulse (appliedDecay, sampleRate), sampleRate,
                                     juce::dsp::Convolution::Stereo::yes, juce::dsp::Convolution::Trim::no,
                                     juce::dsp::Convolution::Normalise::no);
}

void ReverseVerb::setLowPassHz (float hz) noexcept
{
    // The raw request is compared, not the clamped frequency.
    if (!approximatelyEqualValues (hz, appliedLowPassHz))
        updateLowPass (hz);
}

void ReverseVerb::setHighPassHz (float hz) noexcept
{
    if (!approximatelyEqualValues (hz, appliedHighPassHz))
        updateHighPass (hz);
}

void ReverseVerb::updateLowPass (float hz) noexcept
{
    appliedLowPassHz = hz;
    const auto design =
        juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, clampToBand (hz, sampleRate));
    if (lowPassCoefficients == nullptr)
        return; // not prepared yet: prepare designs it
    *lowPassCoefficients = design;
}

void ReverseVerb::updateHighPass (float hz) noexcept
{
    appliedHighPassHz = hz;
    const auto design =
        juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, clampToBand (hz, sampleRate));
    if (highPassCoefficients == nullptr)
        return;
    *highPassCoefficients = design;
}

void ReverseVerb::process (juce::AudioBuffer<float>& buffer)
{
    if (!enabled)
    {
        indicatorFlag = false;
        // A swell value of 2 is the idle reading that getSwellPhase reports.
        swellValue = 2.0f;
        return;
    }

    const int n = std::min (channels, buffer.getNumChannels());
    if (n <= 0 || buffer.getNumSamples() <= 0)
        return;

    // Trigger, swell and the convolved wet join here with REVERSE's signal path; until then
    // the block passes.
}
