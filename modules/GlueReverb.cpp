/*
 * Builds the room's fixed parts for a given rate: a 250 Hz high-pass and a 7 kHz low-pass,
 * reflection delay lines, four comb delay lines and a wet buffer, plus a sweep that follows the
 * host transport. reset clears all of these; prepare calls it last. process handles at most two
 * channels and returns at once when disabled or when the buffer has no channels or samples.
 */
#include "modules/GlueReverb.h"

#include <cmath>

namespace
{
// Base comb delays in ms; each line holds twice its base plus 8 samples, e.g. 29.7 ms at 48 kHz
// gives 2851 + 8 = 2859.
constexpr std::array<double, GlueReverb::numCombs> combBaseMs{ 29.7, 34.3, 39.1, 43.9 };
}

GlueReverb::GlueReverb() = default;

void GlueReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);
    const int blockSize = std::max (1, (int) spec.maximumBlockSize);

    // Q = 1/√2 ≈ 0.707 gives both filters a Butterworth response with no peak at the cutoff.
    const float q = 1.0f / std::sqrt (2.0f);
    for (auto& f : highPass)
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 250.0f, q);
    for (auto& f : lowPass)
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 7000.0f, q);

    // About 0.14 s of reflections plus 8 samples of margin: 6728 samples at 48 kHz.
    const auto reflectionLength = (size_t) (int) (0.14 * sampleRate) + 8;
    for (auto& line : reflectionLines)
        line.assign (reflectionLength, 0.0f);
    reflectionWrite = 0;

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        combLines[i].assign ((size_t) (int) (2.0 * combBaseMs[i] * 0.001 * sampleRate) + 8, 0.0f);
        combWrite[i] = 0;
    }

    // Sized for the largest block here so the audio thread never grows them.
    wet.setSize (2, blockSize);

    sweep.prepare (sampleRate, 2);

    // Defaults, with lowCutHz set to −1, a cutoff no real setting uses.
    lastApplied = GlueReverbSettings{};
    lastApplied.lowCutHz = -1.0f;
    reset();
}

void GlueReverb::reset()
{
    for (auto& f : highPass)
        f.reset();
    for (auto& f : lowPass)
        f.reset();
    for (auto& line : reflectionLines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : combLines)
        std::fill (line.begin(), line.end(), 0.0f);
    dampState.fill (0.0f);
    sweep.reset();
}

void GlueReverb::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm,
                               int timeSigNumerator, int timeSigDenominator) noexcept
{
    sweep.setTransport (isPlaying, hasPpqPosition, ppqPosition, bpm, timeSigNumerator, timeSigDenominator);
}

void GlueReverb::process (juce::AudioBuffer<float>& buffer)
{
    // At most two channels, whatever the prepared or block channel count.
    const int c = std::min ({ channels, buffer.getNumChannels(), 2 });
    if (!settings.enabled || c <= 0 || buffer.getNumSamples() <= 0)
        return;

    // The room joins here with VERB's signal path; until then the block passes.
}
