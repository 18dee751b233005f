/*
 * Adds band-limited noise to audio, each band's level following that band's loudness in the
 * channel-averaged input. process() first reads each live band's peak through Q 4 detector
 * sections. When a window of whole blocks ends, endWindow() turns each peak into a target level.
 * addNoise() and noiseLanes() then glide the smoothed levels toward those targets and run three
 * noise generators through the noise sections, whose states persist between blocks. The live-band
 * set, the levelsSilent flag and anyAmount let quiet blocks skip the detection and noise work.
 */
#include "bproc/BandFillBank.h"

#include "dsp/Gain.h"

namespace
{
// An amount at or above this magnitude makes a band live and sets anyAmount; endWindow only gives
// a target to amounts strictly beyond it.
constexpr float amountFrom = 0.01f;
// Smoothed levels below this snap to 0, and levels above it keep a band live and its filters
// running.
constexpr float silentLevel = 1.0e-6f;
constexpr float detectorQ = 4.0f;
// The upper limit on any target level, whatever the amount, low-band boost and peak.
constexpr float levelCap = 0.7f;

// Maps nextFloat's [0, 1) onto [-1, 1).
float uniformNoise (juce::Random& random) noexcept { return 2.0f * random.nextFloat() - 1.0f; }
} // namespace

BandFillBank::BandFillBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
}

void BandFillBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);
    // 100 ms of samples, at least 1: 4800 at 48 kHz.
    windowLength = std::max (1, (int) std::lround (0.1 * sampleRate));
    monoInput.assign (bandshape::workLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    anyAmount = false;
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();

    // Recomputed here because releaseCoef depends on the sample rate that has just changed.
    setRelease (releaseTime);
    // A one-pole coefficient with a 100 ms time constant: about 2.08e-4 per sample at 48 kHz.
    attackCoef = 1.0f - (float) std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void BandFillBank::reset() noexcept
{
    for (auto* row : { &detectors, &commonNoise, &pairLeft, &pairRight })
        for (auto& f : *row)
            f.reset();

    smoothedDecorrelated.fill (0.0f);
    smoothedCommon.fill (0.0f);
    targetDecorrelated.fill (0.0f);
    targetCommon.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
    live = {};
    levelsSilent = true;
}

void BandFillBank::seedNoise (juce::int64 seed) noexcept
{
    randomA.setSeed (seed);
    // The three generators get different seeds, so left, right and shared noise differ even under
    // one seed.
    randomB.setSeed (seed + 1);
    randomC.setSeed (seed + 2);
}

void BandFillBank::setRelease (float seconds) noexcept
{
    // NaN keeps the previous release time and coefficient.
    if (std::isnan (seconds))
        return;

    releaseTime = std::clamp (seconds, 0.1f, 2.8f);
    // A per-sample one-pole coefficient: 0.5 s at 48 kHz gives 1 - exp(-1/24000), about 4.17e-5.
    releaseCoef = 1.0f - (float) std::exp (-1.0 / ((double) releaseTime * sampleRate));
}

void BandFillBank::setQs (const bandbank::Values& bandQs)
{
    // The detector keeps its own Q.
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                // Only the noise section of a changed band is redesigned; the
                                // low-band boost depends on frequency, not Q.
                                noiseSections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandFillBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandFillBank::setAmounts (const bandbank::Values& amounts) noexcept
{
    bandshape::storeClamped (amountsPerBand, amounts, -1.0f, 1.0f, 0.0f);
    // anyAmount lets process() skip all work while no band has an amount and every level is
    // silent.
    anyAmount =
        std::any_of (amountsPerBand.begin(), amountsPerBand.end(), [] (float a) { return std::abs (a) >= amountFrom; });
}

void BandFillBank::designFilters()
{
    bandbank::Values detectorQs;
    detectorQs.fill (detectorQ);
    // Detectors always use Q 4, so the loudness they measure does not change with the noise
    // bandwidth in qs.
    bandshape::designRow (detectorSections, sampleRate, frequencies, detectorQs);
    bandshape::designRow (noiseSections, sampleRate, frequencies, qs);
    updateLowBandBoost();
}

void BandFillBank::updateLowBandBoost() noexcept
{
    const double nyquistLimit = 0.49 * sampleRate;
    for (size_t b = 0; b < lowBoost.size(); ++b)
    {
        const double f = std::clamp ((double) frequencies[b], 20.0, nyquistLimit);
        // +8 dB per octave below 1 kHz, at most 30 dB: 250 Hz is two octaves down, giving 16 dB;
        // the cap is reached below about 74 Hz.
        lowBoost[b] = f >= 1000.0 ? 1.0f : (float) dbToGainPow (std::min (8.0 * std::log2 (1000.0 / f), 30.0));
    }
}

void BandFillBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Channels beyond the prepared count are neither measured nor given noise.
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0)
        return;

    const auto advanceWindow = [this, numSamples]
    {
        // At most one window length is added per block and any overshoot is dropped: with
        // 4800-sample windows and 512-sample blocks, the 10th block reaches 5120 and ends the
        // window.
        windowPosition += (int) std::min (numSamples, (size_t) windowLength);
        const bool ended = windowPosition >= windowLength;
        if (ended)
            windowPosition = 0;
        return ended;
    };

    // Nothing to add and every level silent: no band is live, without looking at each.
    if (!anyAmount && levelsSilent)
    {
        // On this path no peaks are gathered, so a window ending here leaves the targets as they
        // were.
        live.rest();
        advanceWindow();
        return;
    }

    // A band is live while it has an amount or either smoothed level above silence.
    const bool anyLive = live.update (
        [this] (size_t b)
        {
            return std::abs (amountsPerBand[b]) >= amountFrom || smoothedDecorrelated[b] > silentLevel
                   || smoothedCommon[b] > silentLevel;
        });

    if (!anyLive)
    {
        levelsSilent = true;
        advanceWindow();
        return;
    }

    for (size_t b = 0; b < live.now.size(); ++b)
    {
        // A band that has just become live starts its four filters from zero, not from old state
        // left over from when it went idle.
        if (live.started (b))
        {
            detectors[b].reset();
            commonNoise[b].reset();
            pairLeft[b].reset();
            pairRight[b].reset();
        }
    }

    // Detection comes before the window test so this block's peak counts in a window that ends
    // now, and endWindow comes before addNoise so the new targets steer this block's noise.
    detect (block, n);

    // The window is tested once per block, so a window lasts whole blocks.
    if (advanceWindow())
        endWindow();

    addNoise (block, n);

    // Written as not-greater so that a NaN level also counts as silent.
    const auto silent = [] (float level) { return !(level > silentLevel); };
    levelsSilent = std::all_of (smoothedDecorrelated.begin(), smoothedDecorrelated.end(), silent)
                   && std::all_of (smoothedCommon.begin(), smoothedCommon.end(), silent);
}

void BandFillBank::detect (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    // The input is the mean of the processed channels, so a band's loudness does not grow with the
    // channel count.
    const float scale = 1.0f / (float) numChannels;
    bandshape::PackedBands packed;
    packed.pack ([this] (size_t b) { return live.now[b]; });
    bandshape::PeakTracker tracker (packed, detectorSections, detectors, windowPeaks);

    // Chunks are at most the prepared work length, the size of monoInput.
    bandshape::forEachChunk (block.getNumSamples(), monoInput.size(),
                             [&] (size_t start, size_t length)
                             {
                                 for (size_t i = 0; i < length; ++i)
                                 {
                                     float sum = 0.0f;
                                     for (size_t c = 0; c < numChannels; ++c)
                                         sum += block.getChannelPointer (c)[start + i];
                                     monoInput[i] = sum * scale;
                                 }
                                 tracker.run (monoInput.data(), length);
                             });

    tracker.finish (detectors, windowPeaks);
}

void BandFillBank::endWindow() noexcept
{
    for (size_t b = 0; b < windowPeaks.size(); ++b)
    {
        const float p = windowPeaks[b];
        windowPeaks[b] = 0.0f;

        // A detector whose state is no longer finite starts over, so it cannot poison later
        // windows.
        if (!detectors[b].isFinite())
            detectors[b].reset();

        const float amount = amountsPerBand[b];
        if (std::abs (amount) <= amountFrom)
        {
            targetDecorrelated[b] = targetCommon[b] = 0.0f;
            continue;
        }

        // -30 dBFS and below give nothing, 0 dBFS the full amount.
        const float v = p > 0.00002f ? std::clamp ((gainToDb (p) + 30.0f) / 30.0f, 0.0f, 1.0f) : 0.0f;
        // Worked example: peak 0.1 is -20 dB, v = 10/30 = 0.333; amount 0.5 with boost 1 gives 0.5
        // * 0.1 * 0.333 = 0.0167.
        const float e = std::min (std::abs (amount) * 0.1f * lowBoost[b] * v, levelCap);
        // The sign of the amount picks the kind of noise: positive gives decorrelated noise,
        // negative gives the shared noise.
        targetDecorrelated[b] = amount > amountFrom ? e : 0.0f;
        targetCommon[b] = amount < -amountFrom ? e : 0.0f;
    }
}

void BandFillBank::addNoise (juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    // A band whose levels and targets are all 0 stays silent for the whole block and its filters
    // do not move: its lane group is left out when all four of its bands are.
    std::array<bool, bandshape::laneGroups> awake{};
    for (size_t b = 0; b < (size_t) bandbank::numBands; ++b)
        awake[b / lanes::width] = awake[b / lanes::width] || smoothedDecorrelated[b] != 0.0f
                                  || smoothedCommon[b] != 0.0f || targetDecorrelated[b] != 0.0f
                                  || targetCommon[b] != 0.0f;

    auto& n = noise;
    n.awake.pack ([&] (size_t b) { return awake[b / lanes::width]; });
    n.sections.pack (noiseSections, n.awake);
    n.left.load (pairLeft, n.awake);
    n.right.load (pairRight, n.awake);
    n.common.load (commonNoise, n.awake);
    n.awake.fill (n.decorrelated, [this] (size_t b) { return smoothedDecorrelated[b]; });
    n.awake.fill (n.shared, [this] (size_t b) { return smoothedCommon[b]; });
    n.awake.fill (n.decorrelatedTarget, [this] (size_t b) { return targetDecorrelated[b]; });
    n.awake.fill (n.sharedTarget, [this] (size_t b) { return targetCommon[b]; });

    // setDrive gives 0.4 or 0, so the shaping is on exactly when drive is on.
    const bool shaped = drive >= 0.005f;
    const float preGain = 19.0f * drive + 1.0f;
    const float shapeGain = 9.0f * drive + 1.0f;
    // Dividing by tanh(shapeGain) maps a clamped input of +-1 to +-1: with drive 0.4, preGain 8.6
    // and shapeGain 4.6.
    const float shapeNormaliser = 1.0f / std::tanh (shapeGain);
    // With the shaper on, the output is scaled by 0.28.
    const float outputGain = drive > 0.01f ? 0.28f : 1.0f;
    const auto shape = [&] (float s)
    { return std::tanh (std::clamp (preGain * s, -1.0f, 1.0f) * shapeGain) * shapeNormaliser; };

    bandshape::forEachChunk (block.getNumSamples(), bandshape::lanePieceLength,
                             [&] (size_t start, size_t length)
                             {
                                 noisePiece (length);
                                 for (size_t i = 0; i < length; ++i)
                                 {
                                     float left = n.leftSum[i], right = n.rightSum[i];
                                     if (shaped)
                                     {
                                         left = shape (left);
                                         right = shape (right);
                                     }

                                     // Channel 0 gets the left sum and every other channel the
                                     // right sum, so a mono block receives only the left noise.
                                     block.getChannelPointer (0)[start + i] += outputGain * left;
                                     for (size_t c = 1; c < numChannels; ++c)
                                         block.getChannelPointer (c)[start + i] += outputGain * right;
                                 }
                             });

    // Filter states and smoothed levels go back to the per-band rows only for awake lanes;
    // sleeping bands keep their stored values.
    n.left.store (pairLeft, n.awake);
    n.right.store (pairRight, n.awake);
    n.common.store (commonNoise, n.awake);
    for (size_t l = 0; l < n.awake.count; ++l)
    {
        smoothedDecorrelated[n.awake.bandOfLane[l]] = n.decorrelated.v[l];
        smoothedCommon[n.awake.bandOfLane[l]] = n.shared.v[l];
    }
}

template <typename V>
ORVEL_LANES_INLINE void BandFillBank::noiseLanes (V, size_t length) noexcept
{
    auto& n = noise;
    const V silent = V::broadcast (silentLevel);
    const V zero = V::broadcast (0.0f);
    const V attack = V::broadcast (attackCoef);
    const V release = V::broadcast (releaseCoef);
    const auto smooth = [&] (V x, V target) ORVEL_LANES_LAMBDA
    {
        // Rises with the attack coefficient while below the target and falls with the release
        // coefficient otherwise.
        x = x + (target - x) * lanes::select (target > x, attack, release);
        return lanes::select (x < silent, zero, x);
    };

    // A kind of noise whose levels and targets are all 0 in a lane group stays silent through the
    // piece and its filters do not move (a band usually has one kind only).
    const size_t groups = n.awake.groups<V>();
    // Idleness is decided once per piece from the levels and targets at its start.
    std::array<bool, bandshape::laneGroups> decorrelatedIdle{}, sharedIdle{};
    const auto idle = [&] (const bandshape::LaneValues& level, const bandshape::LaneValues& target, size_t g)
                          ORVEL_LANES_LAMBDA
    { return lanes::none (level.group<V> (g) > zero || target.group<V> (g) > zero); };
    for (size_t g = 0; g < groups; ++g)
    {
        decorrelatedIdle[g] = idle (n.decorrelated, n.decorrelatedTarget, g);
        sharedIdle[g] = idle (n.shared, n.sharedTarget, g);
    }

    for (size_t i = 0; i < length; ++i)
    {
        // One noise value is broadcast to every lane, so each band filters the same source and
        // only its section shapes it.
        const V a = V::broadcast (n.noiseA[i]);
        const V b = V::broadcast (n.noiseB[i]);
        const V c = V::broadcast (n.noiseC[i]);

        for (size_t g = 0; g < groups; ++g)
        {
            // Each level moves toward its target; a band's filters run only while its level sounds.
            if (decorrelatedIdle[g])
            {
                n.leftRows[i].setGroup (g, zero);
                n.rightRows[i].setGroup (g, zero);
            }
            else
            {
                const V d = smooth (n.decorrelated.group<V> (g), n.decorrelatedTarget.group<V> (g));
                n.decorrelated.setGroup (g, d);
                const auto sounds = d > silent;
                // Left and right noise come from generators A and B through separate states, which
                // makes them decorrelated; a lane below silence outputs 0.
                const V left = bandshape::processGroup (n.sections, n.left, g, a, sounds);
                const V right = bandshape::processGroup (n.sections, n.right, g, b, sounds);
                n.leftRows[i].setGroup (g, lanes::select (sounds, left * d, zero));
                n.rightRows[i].setGroup (g, lanes::select (sounds, right * d, zero));
            }

            if (sharedIdle[g])
            {
                n.sharedRows[i].setGroup (g, zero);
            }
            else
            {
                const V s = smooth (n.shared.group<V> (g), n.sharedTarget.group<V> (g));
                n.shared.setGroup (g, s);
                const auto sounds = s > silent;
                const V common = bandshape::processGroup (n.sections, n.common, g, c, sounds);
                n.sharedRows[i].setGroup (g, lanes::select (sounds, common * s, zero));
            }
        }
    }
}

void BandFillBank::noisePiece (size_t length) noexcept
{
    auto& n = noise;

    // Three values per sample, from A, B and C in this order.
    for (size_t i = 0; i < length; ++i)
    {
        // The generators are always drawn in this fixed order, so a seeded render repeats sample
        // for sample.
        n.noiseA[i] = uniformNoise (randomA);
        n.noiseB[i] = uniformNoise (randomB);
        n.noiseC[i] = uniformNoise (randomC);
    }

    // withLanes picks the lane type V that noiseLanes is instantiated with.
    bandshape::withLanes ([&] (auto lane) ORVEL_LANES_LAMBDA { noiseLanes (lane, length); });

    // Band by band: its own noise, then the shared one.
    std::fill_n (n.leftSum.begin(), length, 0.0f);
    std::fill_n (n.rightSum.begin(), length, 0.0f);
    // The shared rows are added into both sums, so the common noise is identical on left and
    // right.
    bandshape::addLaneSums (n.leftRows, length, n.awake.count, n.leftSum.data(), &n.sharedRows);
    bandshape::addLaneSums (n.rightRows, length, n.awake.count, n.rightSum.data(), &n.sharedRows);
}
