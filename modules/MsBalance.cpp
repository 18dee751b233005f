/*
 * Prepares four crossover banks (mono side and mid splits, stereo analysis and reverb splits), all
 * at the sanitised defaults 120, 500, 2000 and 8000 Hz, along with a 25 Hz analysis high-pass, a
 * kick detector with a hold time, and a reverb with its wet buffer. reset clears filter, kick,
 * gate, power and smoothing state and returns every atomic meter to its start value: band ratio
 * −60 dB, applied side gain 0 dB. Learn sums are kept apart and cleared only by
 * clearLearnAccumulators. process takes only stereo or wider blocks no longer than the prepared
 * maximum.
 */
#include "modules/MsBalance.h"

#include <cmath>

MsBalance::MsBalance()
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandRatioDb[b].store (-60.0f);
        appliedSideGainDb[b].store (0.0f);
    }
}

void MsBalance::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    const juce::dsp::ProcessSpec mono{ sampleRate, (juce::uint32) maxBlockSize, 1 };
    const juce::dsp::ProcessSpec stereo{ sampleRate, (juce::uint32) maxBlockSize, 2 };
    sideSplit.prepare (mono);
    midSplit.prepare (mono);
    // The analysis split is prepared with a second argument of false, unlike the other three.
    analysisSplit.prepare (stereo, false);
    reverbSplit.prepare (stereo);

    const auto defaults = sanitiseCrossovers ({ 120.0f, 500.0f, 2000.0f, 8000.0f });
    for (auto* split : { &sideSplit, &midSplit, &analysisSplit, &reverbSplit })
        split->setCrossovers (defaults);

    for (auto& f : analysisHighPass)
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 25.0f);

    kickDetector.prepare (sampleRate);
    // Kick hold of 40 ms: 1920 samples at 48 kHz.
    holdSamples = (int) std::lround (0.04 * sampleRate);
    // A 300 ms one-pole coefficient, 1 − e^(−1/(0.3 × rate)); at 48 kHz that is 1 − e^(−1/14400).
    analysisCoeff = (float) (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));

    reverb.prepare (stereo);
    // Reallocates only when the shape differs from two channels by maxBlockSize.
    if (wet.getNumChannels() != 2 || wet.getNumSamples() != maxBlockSize)
        wet.setSize (2, maxBlockSize);

    reset();
}

void MsBalance::reset()
{
    for (auto* split : { &sideSplit, &midSplit, &analysisSplit, &reverbSplit })
        split->reset();
    for (auto& f : analysisHighPass)
        f.reset();

    pumpEnv.fill (0.0f);
    holdCounter = 0;
    kickAbove = false;
    kickDetector.reset();
    kickIntervals.fill (0);
    kickIntervalIndex = 0;
    gate = 0.0f;
    midBandPower.fill (0.0f);
    sideBandPower.fill (0.0f);
    sideOutPower = midOutPower = limitGainDb = 0.0f;
    verbSendSmoothed.fill (0.0f);
    samplesSinceKick = samplesSinceKickLimit;
    verbActive = false;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandRatioDb[b].store (-60.0f);
        appliedSideGainDb[b].store (0.0f);
    }
    pumpLevel.store (0.0f);
    widthLimitGrDb.store (0.0f);

    reverb.reset();
}

void MsBalance::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                              int timeSigDenominator) noexcept
{
    reverb.setTransport (isPlaying, hasPpqPosition, ppqPosition, bpm, timeSigNumerator, timeSigDenominator);
}

// reset() leaves these sums alone, so a transport reset does not lose learning in progress.
void MsBalance::clearLearnAccumulators() noexcept
{
    midEnergy.fill (0.0);
    sideEnergy.fill (0.0);
    learnBlocks = 0;
}

void MsBalance::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    const int numSamples = buffer.getNumSamples();
    // Mono blocks and blocks longer than the prepared maximum are skipped whole, since the work
    // buffers hold only maxBlockSize samples.
    if (buffer.getNumChannels() < 2 || numSamples <= 0 || numSamples > maxBlockSize)
        return;

    // Kick tracking, analysis, learning and the band gains join here with M/S's signal
    // path; until then the block passes.
    juce::ignoreUnused (learning);
}
