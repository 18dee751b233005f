#include "modules/maximizer/Maximizer.h"

#include "dsp/Gain.h"
#include "dsp/OnePole.h"

#include <cmath>

namespace
{
constexpr double gateStartSeconds = 0.5;
constexpr double adaptAfterSeconds = 3.5;
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = 10.0;
constexpr float minimumDriveDb = -12.0f;

// Bad input enters as silence, or at ±10000 (+80 dBFS), so no filter or power sum is poisoned.
float sanitise (float x) noexcept
{
    constexpr float largest = 10000.0f;
    if (std::abs (x) <= largest)
        return x;
    return std::isnan (x) ? 0.0f : std::copysign (largest, x);
}
} // namespace

// What one block needs, worked out at its start.
struct Maximizer::BlockPlan
{
    float limitLevel = 1.0f;      // C, the output clamp
    float truePeakCeiling = 1.0f; // Ct
    double releaseCoefficient = 0.0;
    bool runTrim = false;
    bool stereo = true;
    float dirtLevel = 1.0f;
    float driveTarget = 1.0f;
    float matchTarget = 1.0f;
    double gainSmoothing = 0.0; // 50 ms
    double shortTerm = 0.0;     // 0.4 s
    double average3 = 0.0;
    double average8 = 0.0;
};

Maximizer::Maximizer()
{
    for (size_t i = 0; i < (size_t) numLearned; ++i)
    {
        exported[i].store (0.0f);
        imported[i].store (0.0f);
    }
    for (auto& m : meterBandTrimDb)
        m.store (0.0f);
    kWeighting.design (sampleRate);
}

double Maximizer::powerToLufs (double power) noexcept { return powerToLoudness (power); }

double Maximizer::lufsToPower (double lufs) noexcept { return loudnessToPower (lufs); }

void Maximizer::prepare (double newSampleRate, int maxBlockSize)
{
    // A rate that is not a positive number would give NaN filters; such a host gets 48 kHz.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    bandTrim.prepare (sampleRate, std::max (1, maxBlockSize));
    clean.prepare (sampleRate);
    limiter.prepare (sampleRate);
    dirt.prepare (sampleRate);
    kWeighting.design (sampleRate);
    inputWeighted.assign ((size_t) std::max (1, maxBlockSize), KWeightingFilter::Pair{});
    prepared = true;
    reset();
}

void Maximizer::reset()
{
    bandTrim.reset();
    clean.reset();
    limiter.reset();
    dirt.reset();
    punchRanLastBlock = cleanRanLastBlock = dirtRanLastBlock = false;
    inputWeighting.fill ({});
    outputWeighting.fill ({});
    shortTermPower = 0.0;
    elapsed = 0.0;

    if (measurementValid)
    {
        warmStart = true;
        firstGatedTime = -10.0;
        driveGain = dbToGainExp (drive);
        matchGain = settings.loudnessMatch ? dbToGainExp (match) : 1.0f;
    }
    else
    {
        warmStart = false;
        inputPower = outputPower3 = outputPower8 = 0.0;
        firstGatedTime = 0.0;
        drive = trim = match = 0.0f;
        driveGain = matchGain = 1.0f;
    }

    meterDriveDb.store (0.0f, std::memory_order_relaxed);
    meterLimitDb.store (0.0f, std::memory_order_relaxed);
    meterLufs.store (-70.0f, std::memory_order_relaxed);
    meterPeakDbtp.store (-70.0f, std::memory_order_relaxed);
    for (auto& m : meterBandTrimDb)
        m.store (0.0f, std::memory_order_relaxed);
}

int Maximizer::getCurrentLatency() const noexcept
{
    return (settings.dirtOn ? dirt.getLatency() : 0) + (settings.punch ? getLimiterLookahead() : getOwnLookahead())
           + (settings.multibandPunch && settings.multiband > 0.0f ? getBandLimiterLookahead() : 0);
}

int Maximizer::getLargestLatency() const noexcept
{
    return dirt.getLatency() + std::max (getLimiterLookahead(), getOwnLookahead()) + getBandLimiterLookahead();
}

Maximizer::Learned Maximizer::getLearned() const noexcept
{
    Learned values{};
    const bool pending = importPending.load();
    for (size_t i = 0; i < (size_t) numLearned; ++i)
        values[i] = pending ? imported[i].load() : exported[i].load();
    return values;
}

bool Maximizer::hasLearned() const noexcept { return importPending.load() || exportReady.load(); }

void Maximizer::setPendingLearned (const Learned& values) noexcept
{
    // A project file can hold anything. An infinite loudness would become an infinite power and
    // NaN audio, and a loudness no measurement gives would hold the gate shut or open for good
    // (the input is counted only within 10 LU of the learned input loudness), so such a set is
    // dropped whole and the maximizer measures afresh. Gains are held to the ranges the drive
    // law keeps them in.
    struct Range
    {
        float low, high;
        bool refuseOutside;
    };
    static constexpr std::array<Range, numLearned> ranges{ {
        // Input: counted only above the −70 LUFS gate; samples held to ±10000 keep every
        // loudness under +100 LUFS. Output: −120.7 LUFS before anything is counted.
        { -70.0f, 100.0f, true },
        { -121.0f, 100.0f, true },
        { -121.0f, 100.0f, true },
        { minimumDriveDb, 18.0f, false },
        { -3.0f, 9.0f, false },
        { -80.0f, 0.0f, false }, // input loudness minus output loudness, never above 0
    } };

    Learned held{};
    for (size_t i = 0; i < (size_t) numLearned; ++i)
    {
        const float v = values[i];
        if (!std::isfinite (v) || (ranges[i].refuseOutside && (v < ranges[i].low || v > ranges[i].high)))
            return;
        held[i] = std::clamp (v, ranges[i].low, ranges[i].high);
    }

    for (size_t i = 0; i < (size_t) numLearned; ++i)
        imported[i].exchange (held[i]);
    importPending.exchange (true);
}

void Maximizer::adoptPendingLearned() noexcept
{
    if (!importPending.load())
        return;

    inputPower = lufsToPower (imported[learnedInputLufs].load());
    outputPower3 = lufsToPower (imported[learnedOutput3sLufs].load());
    outputPower8 = lufsToPower (imported[learnedOutput8sLufs].load());
    // The warm start applies the drive at once, so it must already be within today's limit.
    drive =
        std::clamp (imported[learnedDriveDb].load(), minimumDriveDb, std::max (settings.driveLimitDb, minimumDriveDb));
    trim = imported[learnedTrimDb].load();
    match = imported[learnedMatchDb].load();
    measurementValid = true;
    reset();

    // Exported at once rather than at the end of the next enabled block; the flag is cleared
    // only then, so hasLearned() never reads false in between.
    exportLearned();
    importPending.store (false);
}

void Maximizer::exportLearned() noexcept
{
    const Learned values{ (float) powerToLufs (inputPower),
                          (float) powerToLufs (outputPower3),
                          (float) powerToLufs (outputPower8),
                          drive,
                          trim,
                          match };
    for (size_t i = 0; i < (size_t) numLearned; ++i)
        exported[i].exchange (values[i]);
    exportReady.exchange (true);
}

Maximizer::BlockPlan Maximizer::planBlock (int numSamples) noexcept
{
    BlockPlan plan;
    const float ceiling = settings.ceilingDbtp;
    plan.limitLevel = ceiling - 0.02f <= -100.0f ? 0.0f : dbToGainExp (ceiling - 0.02f);
    plan.truePeakCeiling = dbToGainExp (ceiling - 0.1f);
    plan.releaseCoefficient = onePoleDecay (sampleRate * (std::max (settings.releaseMs, 1.0f) * 0.001));
    plan.runTrim = settings.multiband > 0.0f;
    plan.dirtLevel = dbToGainExp (settings.dirt);

    // Drive law, once per block.
    const float driveLimit = std::max (settings.driveLimitDb, minimumDriveDb);
    const double blockSeconds = numSamples / sampleRate;
    if (measurementValid)
    {
        const double inputLufs = powerToLufs (inputPower);
        const bool adapting = elapsed - firstGatedTime > adaptAfterSeconds;
        if (adapting && powerToLufs (shortTermPower) > inputLufs - relativeGateLu)
        {
            const double error = settings.targetLufs - powerToLufs (outputPower3);
            trim = (float) std::clamp (trim + error * 0.25 * blockSeconds, -3.0, 9.0);
        }

        const float wanted =
            std::min (std::max ((float) (settings.targetLufs - inputLufs) + trim, minimumDriveDb), driveLimit);
        if (drive > wanted)
            drive = std::max (wanted, drive - (float) (12.0 * blockSeconds));
        else
            drive = std::min (wanted, drive + (float) (3.0 * blockSeconds));

        if (adapting)
            match = (float) std::min (inputLufs - powerToLufs (outputPower8), 0.0);
    }
    drive = std::clamp (drive, minimumDriveDb, driveLimit);
    plan.driveTarget = dbToGainExp (drive);
    plan.matchTarget = settings.loudnessMatch ? dbToGainExp (match) : 1.0f;

    // After a cold start the long averages begin short, so they settle quickly.
    plan.gainSmoothing = onePoleDecay (sampleRate * 0.05);
    plan.shortTerm = onePoleDecay (sampleRate * 0.4);
    plan.average3 = onePoleDecay (sampleRate * (warmStart ? 3.0 : std::clamp (elapsed, 0.4, 3.0)));
    plan.average8 = onePoleDecay (sampleRate * (warmStart ? 8.0 : std::clamp (elapsed, 0.4, 8.0)));
    return plan;
}

void Maximizer::startStagesThatDidNotRun (const BlockPlan& plan) noexcept
{
    if (settings.punch && !punchRanLastBlock)
        limiter.reset();
    if (!settings.punch && !cleanRanLastBlock)
        clean.reset();
    if (settings.dirtOn && !dirtRanLastBlock)
        dirt.reset();
    punchRanLastBlock = settings.punch;
    cleanRanLastBlock = !settings.punch;
    dirtRanLastBlock = settings.dirtOn;

    if (plan.runTrim)
        bandTrim.beginBlock (settings.multiband, settings.bandTrim, settings.multibandPunch);
    else
        bandTrim.skipBlock();
}

void Maximizer::process (juce::AudioBuffer<float>& buffer)
{
    adoptPendingLearned();

    const int numChannels = std::min (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (!settings.enabled || !prepared || numChannels <= 0 || numSamples <= 0)
        return;

    auto plan = planBlock (numSamples);
    plan.stereo = numChannels > 1;
    startStagesThatDidNotRun (plan);
    clean.setLevels (plan.truePeakCeiling, plan.limitLevel, plan.releaseCoefficient);
    limiter.setCeilingDb (settings.ceilingDbtp);

    float* left = buffer.getWritePointer (0);
    float* right = plan.stereo ? buffer.getWritePointer (1) : nullptr;

    const double gatePower = lufsToPower (absoluteGateLufs);
    const double shortTermRise = 1.0 - plan.shortTerm;
    const float gainStep = (float) (1.0 - plan.gainSmoothing);
    float lowestGain = 1.0f, lowestPunchDb = 0.0f, highestOut = 0.0f;

    // In stereo both channels' K-weighting runs in the lanes of one vector, the sums of the
    // single-channel filter lane by lane.
    using Pair = KWeightingFilter::Pair;
    KWeightingFilter::PairState inputPair, outputPair;
    if (plan.stereo)
        for (int lane = 0; lane < 2; ++lane)
        {
            inputPair.setLane (lane, inputWeighting[(size_t) lane]);
            outputPair.setLane (lane, outputWeighting[(size_t) lane]);
        }

    // The input's K-weighting depends on the input alone, so in stereo it runs first over the
    // block without a check per sample. States that end finite were never cleared, so the
    // figures are the checked filter's; otherwise the loop below runs it checked, sample by
    // sample, from the block's start.
    bool inputWeighed = false;
    if (plan.stereo && numSamples <= (int) inputWeighted.size())
    {
        auto state = inputPair;
        for (int i = 0; i < numSamples; ++i)
            inputWeighted[(size_t) i] =
                kWeighting.processPairUnchecked (state, Pair{ sanitise (left[i]), sanitise (right[i]) });
        inputWeighed = KWeightingFilter::isFinite (state);
        if (inputWeighed)
            inputPair = state;
    }

    // Once the gate's start lies behind the block, every sample's time is past it.
    const bool pastGateStart = elapsed > gateStartSeconds;

    // Up to the limiter's output: returns whether the sample counts toward the loudness.
    const auto limitSample = [&] (int i, float& outL, float& outR)
    {
        float x = sanitise (left[i]);
        float y = plan.stereo ? sanitise (right[i]) : x;

        // Input loudness and its gate.
        double kx, ky;
        if (plan.stereo)
        {
            const Pair k = inputWeighed ? inputWeighted[(size_t) i] : kWeighting.processPair (inputPair, Pair{ x, y });
            kx = k[0];
            ky = k[1];
        }
        else
        {
            kx = ky = kWeighting.process (inputWeighting[0], x);
        }
        shortTermPower += (kx * kx + ky * ky - shortTermPower) * shortTermRise;

        const auto timeOfSample = [&] { return i / sampleRate + elapsed; };
        const bool counted =
            (pastGateStart || timeOfSample() > gateStartSeconds) && shortTermPower > gatePower
            && (!measurementValid || std::max (shortTermPower, 1.0e-12) > std::max (inputPower, 1.0e-12) * 0.1);
        if (counted)
        {
            if (measurementValid)
            {
                const double c = shortTermPower > inputPower ? plan.shortTerm : plan.average8;
                inputPower += (shortTermPower - inputPower) * (1.0 - c);
            }
            else
            {
                inputPower = shortTermPower;
                firstGatedTime = timeOfSample();
                outputPower3 = outputPower8 = 0.0;
                measurementValid = true;
            }
        }

        driveGain += (plan.driveTarget - driveGain) * gainStep;
        x *= driveGain;
        y *= driveGain;

        if (plan.runTrim)
            bandTrim.processSample (x, y);

        if (settings.punch)
        {
            limiter.processSample (x, y, outL, outR);
            lowestPunchDb = std::min (lowestPunchDb, limiter.getGainChangeDb());
        }
        else
        {
            lowestGain = std::min (lowestGain, clean.processSample (x, y, outL, outR));
        }
        return counted;
    };

    // From the output (after DIRT, if on) to the block.
    const auto finishSample = [&] (int i, float outL, float outR, bool counted)
    {
        matchGain += (plan.matchTarget - matchGain) * gainStep;
        highestOut = std::max ({ highestOut, std::abs (outL), std::abs (outR) });

        // Output loudness, before the match gain.
        double ox, oy;
        if (plan.stereo)
        {
            const Pair o = kWeighting.processPair (outputPair, Pair{ outL, outR });
            ox = o[0];
            oy = o[1];
        }
        else
        {
            ox = oy = kWeighting.process (outputWeighting[0], outL);
        }
        if (counted)
        {
            const double p = ox * ox + oy * oy;
            outputPower8 += (p - outputPower8) * (1.0 - plan.average8);
            outputPower3 += (p - outputPower3) * (1.0 - plan.average3);
        }

        left[i] = outL * matchGain;
        if (plan.stereo)
            right[i] = outR * matchGain;
    };

    // Nothing before DIRT depends on what comes out of it within a block, so the block runs in
    // pieces: the limiter's output for the whole piece, then DIRT's filters over all of it.
    constexpr int piece = DirtClipper::blockPiece;
    std::array<float, piece> pieceLeft{}, pieceRight{};
    std::array<bool, piece> countedAt{};
    for (int start = 0; start < numSamples; start += piece)
    {
        const int length = std::min (piece, numSamples - start);
        for (int k = 0; k < length; ++k)
            countedAt[(size_t) k] = limitSample (start + k, pieceLeft[(size_t) k], pieceRight[(size_t) k]);

        if (settings.dirtOn)
        {
            dirt.processBlock (0, pieceLeft.data(), length, plan.dirtLevel);
            if (plan.stereo)
                dirt.processBlock (1, pieceRight.data(), length, plan.dirtLevel);
            for (int k = 0; k < length; ++k)
            {
                auto& l = pieceLeft[(size_t) k];
                l = std::clamp (l, -plan.limitLevel, plan.limitLevel);
                pieceRight[(size_t) k] =
                    plan.stereo ? std::clamp (pieceRight[(size_t) k], -plan.limitLevel, plan.limitLevel) : l;
            }
        }

        for (int k = 0; k < length; ++k)
            finishSample (start + k, pieceLeft[(size_t) k], pieceRight[(size_t) k], countedAt[(size_t) k]);
    }

    if (plan.stereo)
        for (int lane = 0; lane < 2; ++lane)
        {
            inputWeighting[(size_t) lane] = inputPair.lane (lane);
            outputWeighting[(size_t) lane] = outputPair.lane (lane);
        }

    elapsed += numSamples / sampleRate;
    if (measurementValid)
        exportLearned();

    if (settings.punch)
        lowestGain = lowestPunchDb <= -100.0f ? 0.0f : dbToGainExp (lowestPunchDb);

    meterDriveDb.store (drive, std::memory_order_relaxed);
    meterLimitDb.store (lowestGain > 0.0f ? std::max (-60.0f, gainToDb (lowestGain)) : -60.0f,
                        std::memory_order_relaxed);
    meterLufs.store ((float) powerToLufs (outputPower3), std::memory_order_relaxed);
    const float blockPeakDb = highestOut > 0.0f ? std::max (-70.0f, gainToDb (highestOut)) : -70.0f;
    meterPeakDbtp.store (std::max (meterPeakDbtp.load (std::memory_order_relaxed) - 0.5f, blockPeakDb),
                         std::memory_order_relaxed);
    for (size_t b = 0; b < (size_t) numBands; ++b)
        meterBandTrimDb[b].store (plan.runTrim ? bandTrim.getBandMetersDb()[b] : 0.0f, std::memory_order_relaxed);
}
