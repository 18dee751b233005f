#include "modules/dynamics/GlueComp.h"

#include "dsp/Butterworth.h"
#include "dsp/FloatCompare.h"
#include "dsp/Lanes.h"
#include "dsp/MeterRest.h"
#include "dsp/OnePole.h"

#include <cmath>

namespace
{
constexpr float sidechainOffHz = 20.5f;
constexpr float loudLevelDb = -60.0f;
constexpr int minimumLoudEntries = 200;
constexpr int bisectionSteps = 30;
// 10 / ln 10: the level in dB from the natural log, which costs half of log10 per sample.
constexpr float powerDbPerNeper = 4.34294481903f;

} // namespace

std::array<float, 6> glueHighPassCoefficients (double sampleRate, float hz) noexcept
{
    // The clamp passes NaN through; the caller only runs the filter above 20.5 Hz, so a NaN
    // design is never heard, but keep it finite anyway.
    const double f =
        std::min ((double) juce::jlimit (10.0f, 1000.0f, std::isfinite (hz) ? hz : 10.0f), 0.49 * sampleRate);
    const auto c = butterworthHighPass (f, sampleRate);
    return { (float) c[0], (float) c[1], (float) c[2], (float) c[3], (float) c[4], (float) c[5] };
}

GlueComp::GlueComp() = default;

void GlueComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);

    sidechainCoefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 60.0f);
    sidechainStates.assign ((size_t) channels, {});
    lastSidechainHz = -1.0f;

    detectorCoeff = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));
    history.allocate (sampleRate);
    prepared = true;

    reset();
}

void GlueComp::reset()
{
    std::fill (sidechainStates.begin(), sidechainStates.end(), SidechainState{});
    meanSquare = 0.0f;
    envelopes = {};
    grMeterDb.exchange (0.0f);
}

GlueComp::Timing GlueComp::timingFor (const GlueSettings& s, double rate) noexcept
{
    return { (float) onePoleStep (std::max ((double) s.attackMs, 0.05) * rate * 0.001),
             (float) onePoleStep (std::max ((double) s.releaseMs, 0.05) * rate * 0.001),
             (float) onePoleStep (60.0 * rate * 0.001), (float) onePoleStep (400.0 * rate * 0.001),
             (float) onePoleStep (1200.0 * rate * 0.001) };
}

float GlueComp::staticGainDb (float levelDb, float thresholdDb, float ratio) noexcept
{
    // A 6 dB soft knee centred on the threshold.
    const float x = levelDb - thresholdDb;
    const float slope = 1.0f / std::max (ratio, 1.0f) - 1.0f;
    if (x <= -3.0f)
        return 0.0f;
    if (x < 3.0f)
        return slope * (x + 3.0f) * (x + 3.0f) / 12.0f;
    return slope * x;
}

void GlueComp::follow (Envelopes& env, float targetDb, bool autoRelease, const Timing& t) noexcept
{
    if (!autoRelease)
    {
        env.gainDb += (targetDb - env.gainDb) * (env.gainDb > targetDb ? t.attack : t.release);
        env.fastEnvDb = env.slowEnvDb = env.gainDb;
        return;
    }

    // Short peaks release in 60 ms, sustained compression over 1200 ms: the deeper one wins.
    env.fastEnvDb += (targetDb - env.fastEnvDb) * (env.fastEnvDb > targetDb ? t.attack : t.fastRelease);
    env.slowEnvDb += (targetDb - env.slowEnvDb) * (env.slowEnvDb > targetDb ? t.slowAttack : t.slowRelease);
    env.gainDb = std::min (env.fastEnvDb, env.slowEnvDb);
}

void GlueComp::updateSidechain()
{
    if (approximatelyEqualValues (settings.scHpfHz, lastSidechainHz))
        return;

    lastSidechainHz = settings.scHpfHz;
    *sidechainCoefficients = glueHighPassCoefficients (sampleRate, settings.scHpfHz);
}

void GlueComp::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), learning);
}

void GlueComp::process (float* const* data, int numChannels, int numSamples, bool learning)
{
    const int n = std::min (channels, numChannels);
    if (!prepared || data == nullptr || n <= 0 || numSamples <= 0)
        return;

    const bool compressing = settings.enabled;
    if (!(compressing || learning))
    {
        putMeterAtRest (grMeterDb);
        return;
    }

    updateSidechain();
    const bool filterSidechain = settings.scHpfHz > sidechainOffHz;

    const auto timing = timingFor (settings, sampleRate);
    const float makeup = settings.makeupDb > -100.0f ? std::pow (10.0f, settings.makeupDb * 0.05f) : 0.0f;
    const float mix = std::isfinite (settings.mix) ? juce::jlimit (0.0f, 1.0f, settings.mix) : 1.0f;
    const float perChannel = 1.0f / (float) n;

    LearnHistory<float>::Recorder recorder (history);
    float deepestReduction = 0.0f;

    // The framework's second-order step, term for term: b0, b1, b2, a1, a2 as it normalises them.
    // Value is a float, or a vector with a channel per lane taking the same sums lane by lane.
    const float* coefficients = sidechainCoefficients->getRawCoefficients();
    const float b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2], a1 = coefficients[3],
                a2 = coefficients[4];
    const auto highPass = [=] (auto x, auto& s0, auto& s1)
    {
        const auto output = (b0 * x) + s0;
        s0 = (b1 * x) - (a1 * output) + s1;
        s1 = (b2 * x) - (a2 * output);
        return output;
    };
    const bool stereoSidechain = filterSidechain && n == 2;
    using lanes::Floats4;
    Floats4 laneS0{ sidechainStates[0].s0, n == 2 ? sidechainStates[1].s0 : 0.0f, 0.0f, 0.0f };
    Floats4 laneS1{ sidechainStates[0].s1, n == 2 ? sidechainStates[1].s1 : 0.0f, 0.0f, 0.0f };

    // The block runs in pieces. The detector and the envelopes are two chains that each wait on
    // their last sample, so the next piece's detector runs in the same loop as this piece's
    // envelopes and the processor works on both at once. The level's log and the gain's power
    // of ten, which nothing feeds back into, run in passes of their own between them, where
    // one sample's call need not wait for the last one's.
    constexpr int piece = 64;
    float levels[2][piece], gainsDb[piece], gains[piece];
    // Local copies stay in registers; the members could alias the audio the loop writes.
    float detector = meanSquare;
    Envelopes env = envelopes;
    const float coeff = detectorCoeff, thresholdDb = settings.thresholdDb, ratio = settings.ratio;
    const bool autoRelease = settings.autoRelease;

    // The mean square at a sample plus the log's floor.
    const auto detect = [&] (int at)
    {
        float power = 0.0f;
        if (stereoSidechain)
        {
            const Floats4 x = highPass (Floats4{ data[0][at], data[1][at], 0.0f, 0.0f }, laneS0, laneS1);
            power += x[0] * x[0];
            power += x[1] * x[1];
        }
        else
        {
            for (int c = 0; c < n; ++c)
            {
                auto& state = sidechainStates[(size_t) c];
                const float x = filterSidechain ? highPass (data[c][at], state.s0, state.s1) : data[c][at];
                power += x * x;
            }
        }
        detector += (power * perChannel - detector) * coeff;
        return detector + 1.0e-12f;
    };
    const auto envelopeStep = [&] (float logOfLevel, int i)
    {
        const float levelDb = powerDbPerNeper * logOfLevel;
        if (learning && recorder.tick())
            recorder.append (levelDb);
        if (!compressing)
            return;
        follow (env, staticGainDb (levelDb, thresholdDb, ratio), autoRelease, timing);
        gainsDb[i] = env.gainDb;
        deepestReduction = std::max (deepestReduction, -env.gainDb);
    };

    const int firstCount = std::min (piece, numSamples);
    for (int i = 0; i < firstCount; ++i)
        levels[0][i] = detect (i);
    for (int i = 0; i < firstCount; ++i)
        levels[0][i] = std::log (levels[0][i]);

    for (int start = 0, current = 0; start < numSamples; start += piece, current = 1 - current)
    {
        const int count = std::min (piece, numSamples - start);
        const int nextStart = start + piece;
        // Never longer than this piece: only the block's last piece can be short.
        const int nextCount = std::max (0, std::min (piece, numSamples - nextStart));
        const float* now = levels[current];
        float* next = levels[1 - current];

        int i = 0;
        for (; i < nextCount; ++i)
        {
            envelopeStep (now[i], i);
            next[i] = detect (nextStart + i);
        }
        for (; i < count; ++i)
            envelopeStep (now[i], i);
        for (i = 0; i < nextCount; ++i)
            next[i] = std::log (next[i]);

        if (!compressing)
            continue;

        for (i = 0; i < count; ++i)
            gains[i] = gainsDb[i] > -100.0f ? std::pow (10.0f, gainsDb[i] * 0.05f) : 0.0f;
        for (i = 0; i < count; ++i)
        {
            const float wet = 1.0f - mix + gains[i] * makeup * mix;
            for (int c = 0; c < n; ++c)
                data[c][start + i] *= wet;
        }
    }

    meanSquare = detector;
    envelopes = env;
    if (stereoSidechain)
        for (size_t c = 0; c < 2; ++c)
            sidechainStates[c] = { laneS0[c], laneS1[c] };

    if (learning)
        recorder.publish();

    // A non-finite block would otherwise hold the detector (and so the gain) forever.
    if (!std::isfinite (meanSquare) || !std::isfinite (envelopes.gainDb))
    {
        reset();
        return;
    }

    grMeterDb.store (deepestReduction);
}

float GlueComp::simulatedGainReductionDb (float thresholdDb, const GlueSettings& simulation) const
{
    const auto timing = timingFor (simulation, sampleRate / LearnHistory<float>::samplesPerEntry);
    const int length = history.size();

    Envelopes env;
    double reduction = 0.0;
    int loud = 0;
    for (int i = 0; i < length; ++i)
    {
        const float levelDb = history[i];
        follow (env, staticGainDb (levelDb, thresholdDb, simulation.ratio), simulation.autoRelease, timing);
        if (levelDb > loudLevelDb)
        {
            reduction -= env.gainDb;
            ++loud;
        }
    }
    return loud > 0 ? (float) (reduction / loud) : 0.0f;
}

bool GlueComp::learnThreshold (float targetGrDb, const GlueSettings& simulation, float& thresholdOut) const
{
    if (!std::isfinite (targetGrDb))
        return false;

    const int length = history.size();
    int loud = 0;
    for (int i = 0; i < length; ++i)
        if (history[i] > loudLevelDb)
            ++loud;
    if (loud < minimumLoudEntries)
        return false;

    float result;
    if (simulatedGainReductionDb (0.0f, simulation) >= targetGrDb)
        result = 0.0f;
    else if (targetGrDb >= simulatedGainReductionDb (loudLevelDb, simulation))
        result = loudLevelDb;
    else
    {
        float lo = loudLevelDb, hi = 0.0f;
        for (int step = 0; step < bisectionSteps; ++step)
        {
            const float mid = 0.5f * (lo + hi);
            if (simulatedGainReductionDb (mid, simulation) > targetGrDb)
                lo = mid;
            else
                hi = mid;
        }
        result = 0.5f * (lo + hi);
    }

    thresholdOut = result;
    return true;
}
