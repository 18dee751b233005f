/*
 * Splits each block into five bands with the crossover bank, tracks each band's smoothed power
 * relative to the total, and glides a per-band gain in dB towards a window around that band's
 * target; the weighted band sum replaces the input. prepare must run first, since process passes
 * every block through until it has. Settings arrive through setSettings, and process redesigns the
 * crossovers from them on every call. While learning, the relative levels of non-silent samples go
 * into the history, whose per-band medians learnTargets returns afterwards.
 */
#include "modules/dynamics/MultibandComp.h"

#include "dsp/MeterRest.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this total level the bands are not steered and nothing is recorded for LEARN.
constexpr float silenceDb = -50.0f;
// learnTargets refuses to answer with fewer history entries than this.
constexpr int minimumRecords = 200;

// The 2 dB soft knee of the over/under law.
float knee (float v) noexcept
{
    // A quadratic joins zero to the linear part and stays continuous at both ends: v = -1 gives 0,
    // v = 0 gives 0.25, and v = 1 gives 1.
    if (v <= -1.0f)
        return 0.0f;
    if (v < 1.0f)
        return (v + 1.0f) * (v + 1.0f) * 0.25f;
    return v;
}

// The offset keeps the log finite, so zero power reads -120 dB.
float levelDb (float power) noexcept { return 10.0f * std::log10 (power + 1.0e-12f); }
} // namespace

MultibandComp::MultibandComp()
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        grMeterDb[b].store (0.0f);
        bandLevelDb[b].store (-60.0f);
    }
}

void MultibandComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Clamping to maxChannels keeps the per-channel pointer arrays in process within range.
    channels = juce::jlimit (1, maxChannels, (int) spec.numChannels);
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    crossovers.prepare ({ sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels });
    designCrossovers ({ 120.0f, 500.0f, 2000.0f, 8000.0f });

    for (auto& b : bandBuffers)
        if (b.getNumChannels() != channels || b.getNumSamples() != maxBlockSize)
            b.setSize (channels, maxBlockSize);

    // One-pole coefficient with a 30 ms time constant; at 48 kHz this is about 1 - exp(-1/1440),
    // roughly 0.000694.
    smoothCoeff = (float) (1.0 - std::exp (-1.0 / (0.030 * sampleRate)));
    history.allocate (sampleRate);
    prepared = true;

    reset();
}

void MultibandComp::reset()
{
    crossovers.reset();
    bandPower.fill (0.0f);
    gainDb.fill (0.0f);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        grMeterDb[b].exchange (0.0f);
        bandLevelDb[b].exchange (-60.0f);
    }
}

void MultibandComp::designCrossovers (const std::array<float, 4>& hz)
{
    crossovers.setCrossovers (sanitiseCrossovers (hz));
}

void MultibandComp::split (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Two channels go through the bank's stereo routine in one call; any other count is split
    // channel by channel.
    if (numChannels == 2)
    {
        std::array<std::array<float*, numBands>, 2> bands;
        for (size_t c = 0; c < 2; ++c)
            for (size_t b = 0; b < (size_t) numBands; ++b)
                bands[c][b] = bandBuffers[b].getWritePointer ((int) c);
        crossovers.splitBlockStereo ({ buffer.getReadPointer (0), buffer.getReadPointer (1) }, bands, numSamples);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        std::array<float*, numBands> bands;
        for (size_t b = 0; b < (size_t) numBands; ++b)
            bands[b] = bandBuffers[b].getWritePointer (c);
        crossovers.splitBlock (c, buffer.getReadPointer (c), bands, numSamples);
    }
}

float MultibandComp::wantedGainDb (int band, float relativeDb, float totalDb, float slope) const noexcept
{
    // The negated comparison also treats a NaN total as silence.
    if (!(totalDb > silenceDb))
        return 0.0f;

    const auto b = (size_t) band;
    // Example: target -8, margin 1.5, relative -5 gives over = knee(1.5) = 1.5, and at ratio 3
    // (slope 0.667) the wanted gain is -1 dB, within a range of 4.
    const float over = knee (relativeDb - (settings.targetDb[b] + settings.margin));
    const float under = knee ((settings.targetDb[b] - settings.margin) - relativeDb);

    if (over > 0.0f)
        return -std::min (over * slope, settings.range[b]);

    if (under > 0.0f && settings.up[b] > 0.01f)
    {
        // Full lift up to 9 dB below the window, none from 15 dB below: a nearly empty band
        // is not pulled up out of the noise.
        const float fade = juce::jlimit (0.0f, 1.0f, (15.0f - under) / 6.0f);
        return std::min (under * slope, settings.up[b]) * fade;
    }
    return 0.0f;
}

void MultibandComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    const bool steering = settings.enabled;

    // A block that is too long while steering keeps the meters at their last values; they are put
    // to rest only when steering is off.
    if (!prepared || n <= 0 || numSamples <= 0 || numSamples > maxBlockSize || !(steering || learning))
    {
        if (!steering)
            for (auto& m : grMeterDb)
                putMeterAtRest (m);
        return;
    }

    designCrossovers (settings.crossoverHz);
    split (buffer, n, numSamples);

    const double rate = sampleRate;
    // Both times are floored at 0.1 ms, so a zero setting cannot divide by zero.
    const float attack = (float) (1.0 - std::exp (-1.0 / (rate * std::max ((double) settings.attackMs, 0.1) * 0.001)));
    std::array<float, numBands> release{};
    for (size_t b = 0; b < (size_t) numBands; ++b)
        release[b] = (float) (1.0 - std::exp (-1.0 / (std::max ((double) settings.releaseMs[b], 0.1) * rate * 0.001)));
    // Ratio 3 gives a slope of 0.667; any ratio at or below 1 gives 0, which wants no gain change.
    const float slope = 1.0f - 1.0f / std::max (settings.ratio, 1.0f);
    const bool soloActive = std::any_of (settings.solo.begin(), settings.solo.end(), [] (bool s) { return s; });
    const float perChannel = 1.0f / (float) n;

    std::array<std::array<const float*, numBands>, maxChannels> bandData{};
    for (int c = 0; c < n; ++c)
        for (size_t b = 0; b < (size_t) numBands; ++b)
            bandData[(size_t) c][b] = bandBuffers[b].getReadPointer (c);
    std::array<float*, maxChannels> output{};
    for (int c = 0; c < n; ++c)
        output[(size_t) c] = buffer.getWritePointer (c);

    std::array<float, numBands> relative{};
    std::array<float, numBands> linearGain{};
    std::array<float, numBands> extreme{};
    LearnHistory<std::array<float, numBands>>::Recorder recorder (history);

    for (int i = 0; i < numSamples; ++i)
    {
        float total = 0.0f;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            float power = 0.0f;
            for (int c = 0; c < n; ++c)
            {
                const float v = bandData[(size_t) c][b][i];
                power += v * v;
            }
            // Squared samples are averaged over the channels before smoothing.
            bandPower[b] += (power * perChannel - bandPower[b]) * smoothCoeff;
            total += bandPower[b];
        }

        const float totalDb = levelDb (total);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            relative[b] = levelDb (bandPower[b]) - totalDb;

        // A sample is appended only when recorder.tick() returns true and the total level is above
        // silenceDb.
        if (learning && recorder.tick() && totalDb > silenceDb)
            recorder.append (relative);

        if (!steering)
            continue;

        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            float coefficient = attack;
            float wanted = 0.0f;
            if (!settings.bypass[b])
            {
                wanted = wantedGainDb ((int) b, relative[b], totalDb, slope);
                // Attack applies while the wanted gain is larger in magnitude than the current
                // gain, and release applies while the gain returns towards 0. A bypassed band
                // glides back to 0 at the attack rate.
                coefficient = std::abs (wanted) > std::abs (gainDb[b]) ? attack : release[b];
            }
            gainDb[b] += (wanted - gainDb[b]) * coefficient;
            if (std::abs (gainDb[b]) > std::abs (extreme[b]))
                extreme[b] = gainDb[b];

            const bool heard = !soloActive || settings.solo[b];
            // While any band is soloed, every other band is muted; gains below -100 dB also count
            // as silence.
            linearGain[b] = heard && gainDb[b] > -100.0f ? std::pow (10.0f, gainDb[b] * 0.05f) : 0.0f;
        }

        for (int c = 0; c < n; ++c)
        {
            float sum = 0.0f;
            for (size_t b = 0; b < (size_t) numBands; ++b)
                sum += linearGain[b] * bandData[(size_t) c][b][i];
            output[(size_t) c][i] = sum;
        }
    }

    if (learning)
        recorder.publish();

    // A non-finite block would otherwise hold the filters and detectors for good.
    if (!std::all_of (bandPower.begin(), bandPower.end(), [] (float p) { return std::isfinite (p); })
        || !std::all_of (gainDb.begin(), gainDb.end(), [] (float g) { return std::isfinite (g); }))
    {
        // reset also sets the meters back to their rest readings.
        reset();
        return;
    }

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        grMeterDb[b].store (steering ? extreme[b] : 0.0f);
        // The level meter shows the relative level of the block's last sample.
        bandLevelDb[b].store (relative[b]);
    }
}

bool MultibandComp::learnTargets (std::array<float, numBands>& targetsOut) const
{
    const int length = history.size();
    if (length < minimumRecords)
        return false;

    std::vector<float> column ((size_t) length);
    std::array<float, numBands> targets{};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        for (int i = 0; i < length; ++i)
            column[(size_t) i] = history[i][b];
        // length / 2 picks the upper of the two middle values for an even count. nth_element
        // reorders only the local copy of the column.
        const auto middle = column.begin() + length / 2;
        std::nth_element (column.begin(), middle, column.end());
        targets[b] = *middle;
    }

    targetsOut = targets;
    return true;
}
