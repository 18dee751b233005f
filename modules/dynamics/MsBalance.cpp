/*
 * Processes stereo as mid and side, splitting both into bands with crossover splits and giving
 * each band of the side a gain in dB. That gain is the band's correction plus a pump, driven by a
 * kick detector on the mid and opened by a gate whose length follows the spacing of recent kicks.
 * When sends are set, a reverb processes a copy of the block, and its wet part, split into bands,
 * is added to mid and side, ducked by the pump. A width limiter then lowers the side when its
 * power, relative to the mid, goes above a limit. Independently, an analysis path measures each
 * band's side-to-mid power ratio for the meters and, while learning, accumulates energies for
 * learnBandRatios. prepare must run before process, and process compares flags from the previous
 * block to decide which state to restart.
 */
#include "modules/dynamics/MsBalance.h"

#include "dsp/FloatCompare.h"
#include "dsp/Gain.h"
#include "dsp/MeterRest.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{

// 10^(dB/20), silent at or below −100 dB.
float gainOf (float db) noexcept { return db <= -100.0f ? 0.0f : dbToGainExp (db); }

} // namespace

// Start the meters at the same resting values reset stores.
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
    // A zero, negative or non-finite rate falls back to 44.1 kHz.
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    maxBlockSize = std::max (1, (int) spec.maximumBlockSize);

    // Mid and side each get a one-channel split. The analysis split carries mid on channel 0 and
    // side on channel 1, and the reverb split carries wet left and right.
    const juce::dsp::ProcessSpec mono{ sampleRate, (juce::uint32) maxBlockSize, 1 };
    const juce::dsp::ProcessSpec stereo{ sampleRate, (juce::uint32) maxBlockSize, 2 };
    sideSplit.prepare (mono);
    midSplit.prepare (mono);
    analysisSplit.prepare (stereo, false);
    reverbSplit.prepare (stereo);
    fadingSideSplit.prepare (mono);
    fadingMidSplit.prepare (mono);
    fadingReverbSplit.prepare (stereo);
    crossoverFade.prepare (sampleRate);
    // With splitsRan false, designCrossovers sets the new crossovers directly instead of starting
    // a fade.
    splitsRan = false;
    designCrossovers ({ 120.0f, 500.0f, 2000.0f, 8000.0f });

    for (auto& f : analysisHighPass)
        f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 25.0f);

    kickDetector.prepare (sampleRate);
    // The trigger is held for 40 ms after each kick's rising edge, 1920 samples at 48 kHz.
    holdSamples = (int) std::lround (0.04 * sampleRate);
    // The analysis band powers are smoothed with a 300 ms time constant.
    analysisCoeff = (float) (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));

    const double fs = sampleRate;
    // onePoleStep takes a time in samples; 30 ms at 48 kHz is 1440 samples.
    powerSmoothing = (float) onePoleStep (30.0 * fs * 0.001);
    limitAttack = (float) onePoleStep (5.0 * fs * 0.001);
    limitRelease = (float) onePoleStep (150.0 * fs * 0.001);
    sendSmoothing = (float) onePoleStep (40.0 * fs * 0.001);
    pumpSteps = {};

    reverb.prepare (stereo);
    // Reallocates only when the shape changes, so a repeated prepare with the same block size
    // keeps the buffer.
    if (wet.getNumChannels() != 2 || wet.getNumSamples() != maxBlockSize)
        wet.setSize (2, maxBlockSize);

    prepared = true;
    reset();
}

void MsBalance::reset()
{
    for (auto* split :
         { &sideSplit, &midSplit, &analysisSplit, &reverbSplit, &fadingSideSplit, &fadingMidSplit, &fadingReverbSplit })
        split->reset();
    crossoverFade.stop();
    // The next crossover change after a reset is applied at once, without a fade.
    splitsRan = false;
    for (auto& f : analysisHighPass)
        f.reset();

    resetKickTracking();
    midBandPower.fill (0.0f);
    sideBandPower.fill (0.0f);
    sideOutPower = midOutPower = limitGainDb = 0.0f;
    verbSendSmoothed.fill (0.0f);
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

void MsBalance::resetKickTracking() noexcept
{
    kickDetector.reset();
    holdCounter = 0;
    kickHit = false;
    // Kick tracking restarts with no recent kick recorded. Because the intervals are zeroed,
    // gateSeconds falls back to 1 s until new spacings arrive.
    samplesSinceKick = samplesSinceKickLimit;
    kickIntervals.fill (0);
    kickIntervalIndex = 0;
    gate = 0.0f;
    pumpEnv.fill (0.0f);
    // Marks tracking as live; goIdle clears this, so the next active block calls this function
    // again.
    trackedLastBlock = true;
}

// Called when processing turns on. It clears the main mid and side splits, any fade, the limiter
// and the send smoothing, and keeps the analysis and kick state.
void MsBalance::resetAfterSwitchOn() noexcept
{
    sideSplit.reset();
    midSplit.reset();
    crossoverFade.stop();
    splitsRan = false;
    sideOutPower = midOutPower = limitGainDb = 0.0f;
    verbSendSmoothed.fill (0.0f);
}

bool MsBalance::acceptsBlock (const juce::AudioBuffer<float>& buffer) const noexcept
{
    const int numSamples = buffer.getNumSamples();
    // wet is sized to maxBlockSize, so longer blocks and mono buffers are left untouched.
    return prepared && buffer.getNumChannels() >= 2 && numSamples > 0 && numSamples <= maxBlockSize;
}

void MsBalance::goIdle() noexcept
{
    // Besides resting the meters, this clears the stored enabled flag and every last-block flag.
    // The next active block therefore restarts kick tracking, the analysis filters and the reverb
    // tail.
    settings.enabled = false;
    enabledLastBlock = false;
    analysedLastBlock = false;
    trackedLastBlock = false;
    verbActive = false;
    for (auto& gain : appliedSideGainDb)
        putMeterAtRest (gain);
    putMeterAtRest (pumpLevel);
    putMeterAtRest (widthLimitGrDb);
}

void MsBalance::skipWhileOff (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (acceptsBlock (buffer))
        goIdle();
}

void MsBalance::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                              int timeSigDenominator) noexcept
{
    reverb.setTransport (isPlaying, hasPpqPosition, ppqPosition, bpm, timeSigNumerator, timeSigDenominator);
}

void MsBalance::clearLearnAccumulators() noexcept
{
    midEnergy.fill (0.0);
    sideEnergy.fill (0.0);
    learnBlocks = 0;
}

bool MsBalance::learnBandRatios (std::array<float, numBands>& ratiosOut) const noexcept
{
    // Fewer than 50 accumulated blocks gives no result, and ratiosOut is left unchanged.
    if (learnBlocks < 50)
        return false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
        ratiosOut[b] = (float) (10.0 * std::log10 ((sideEnergy[b] + 1.0e-20) / (midEnergy[b] + 1.0e-20)));
    return true;
}

double MsBalance::gateSeconds (int longestIntervalSamples, double rate) noexcept
{
    // The gate lasts twice the longest kick spacing, clamped to 0.7..3 s. A 0.5 s spacing gives 1
    // s, and 0.3 s gives 0.6 s, clamped to 0.7 s. With no spacing recorded the gate lasts 1 s.
    return longestIntervalSamples >= 1 ? juce::jlimit (0.7, 3.0, 2.0 * longestIntervalSamples / rate) : 1.0;
}

void MsBalance::designCrossovers (const std::array<float, 4>& hz)
{
    const auto used = sanitiseCrossovers (hz);
    analysisSplit.setCrossovers (used); // measures only: it may carry its state over

    // Splits that ran fade over to the new crossovers from silence, one fade at a time: a move
    // during a fade waits for its end.
    const auto& designed = sideSplit.getDesignedHz();
    // A non-finite entry never counts as a move.
    const bool moved =
        !std::equal (used.begin(), used.end(), designed.begin(),
                     [] (float a, float b) { return !std::isfinite (a) || approximatelyEqualValues (a, b); });
    // A move during a fade is dropped for this block. process calls this every block, so the move
    // is made on the first block after the fade ends.
    if (!moved || crossoverFade.isRunning())
        return;
    if (splitsRan)
    {
        // The swap keeps the old splits, with their state, as the fading ones, while the new
        // splits start from zero with the new crossovers.
        std::swap (sideSplit, fadingSideSplit);
        std::swap (midSplit, fadingMidSplit);
        std::swap (reverbSplit, fadingReverbSplit);
        for (auto* split : { &sideSplit, &midSplit, &reverbSplit })
            split->reset();
        crossoverFade.begin();
    }
    for (auto* split : { &sideSplit, &midSplit, &reverbSplit })
        split->setCrossovers (used);
}

void MsBalance::fadeSplits (float s, float m, float wetLeftSample, float wetRightSample, Bands& sideBands,
                            Bands& midBands, Bands& wetLeftBands, Bands& wetRightBands) noexcept
{
    const float share = crossoverFade.nextShare();
    const auto blend = [share] (Bands& now, const Bands& before)
    {
        for (size_t b = 0; b < (size_t) numBands; ++b)
            now[b] = before[b] + share * (now[b] - before[b]);
    };
    Bands before{};
    fadingSideSplit.splitSample<true> (0, s, before);
    blend (sideBands, before);
    fadingMidSplit.splitSample<true> (0, m, before);
    blend (midBands, before);
    // The reverb bands are faded only when the reverb ran this block, matching the main splits'
    // use.
    if (verbActive)
    {
        fadingReverbSplit.splitSample<true> (0, wetLeftSample, before);
        blend (wetLeftBands, before);
        fadingReverbSplit.splitSample<true> (1, wetRightSample, before);
        blend (wetRightBands, before);
    }
}

void MsBalance::updatePumpSteps() noexcept
{
    // Recomputes only when the attack or any band's release time has changed since the last
    // computation.
    if (pumpSteps.attackMs == settings.pumpAttack && pumpSteps.releaseMs == settings.pumpRelease)
        return;

    const double fs = sampleRate;
    pumpSteps.attackMs = settings.pumpAttack;
    pumpSteps.releaseMs = settings.pumpRelease;
    // Times are floored at 0.1 ms.
    pumpSteps.attack = (float) onePoleStep (std::max (settings.pumpAttack, 0.1f) * fs * 0.001);
    for (size_t b = 0; b < (size_t) numBands; ++b)
        pumpSteps.release[b] = (float) onePoleStep (std::max (settings.pumpRelease[b], 0.1f) * fs * 0.001);
}

void MsBalance::trackKick (float mid) noexcept
{
    const auto kick = kickDetector.processSample (mid);
    kickHit = kick.hit;
    if (kick.risingEdge)
    {
        holdCounter = holdSamples;
        // Only plausible beat spacings steer the gate.
        if (samplesSinceKick >= 0.2 * sampleRate && samplesSinceKick <= 2.0 * sampleRate)
        {
            kickIntervals[(size_t) kickIntervalIndex] = samplesSinceKick;
            kickIntervalIndex = (kickIntervalIndex + 1) % (int) kickIntervals.size();
        }
        samplesSinceKick = 0;
    }
    else
    {
        if (holdCounter > 0)
            --holdCounter;
        // The count saturates at its limit, so a long pause cannot overflow it.
        if (samplesSinceKick < samplesSinceKickLimit)
            ++samplesSinceKick;
    }
}

void MsBalance::runReverb (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // verbActive is false when the last block sent nothing, or after goIdle, so any earlier tail
    // and the wet splits' state are cleared.
    if (!verbActive)
    {
        // Starting again after a block without sends: no tail from before.
        reverb.reset();
        reverbSplit.reset();
        fadingReverbSplit.reset();
    }

    GlueReverbSettings r;
    r.enabled = true;
    r.mixDb = 0.0f;
    r.size = 1.3f;
    r.decay = settings.verbTime;
    r.dampHz = 6500.0f;
    r.lowCutHz = 20.0f;
    r.width = settings.verbSpread;
    r.flangerAmount = settings.verbFlangerAmount;
    r.phaserAmount = settings.verbPhaserAmount;
    r.flangerBars = settings.flangerBars;
    r.phaserBars = settings.phaserBars;
    r.flangerSweep = settings.flangerSweep;
    r.phaserSweep = settings.phaserSweep;
    reverb.setSettings (r);

    // The dry block is copied into wet and processed in place through a view limited to this
    // block's length. process later splits the difference between wet and dry into bands.
    for (int ch = 0; ch < 2; ++ch)
        wet.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    juce::AudioBuffer<float> view (wet.getArrayOfWritePointers(), 2, numSamples);
    reverb.process (view);
    verbActive = true;
}

void MsBalance::process (juce::AudioBuffer<float>& buffer, bool learning)
{
    if (!acceptsBlock (buffer))
        return;
    const int numSamples = buffer.getNumSamples();
    const double fs = sampleRate;
    const bool enabled = settings.enabled;

    // When the side levels have been read, analysis stays on for one second's worth of samples.
    if (sideLevelsRead.exchange (false, std::memory_order_relaxed))
        analysisHoldSamples = (int) fs;
    // Analysis runs always, unless it is on demand. On demand, it runs only while learning or
    // while that hold lasts.
    const bool analyse = !analysisOnDemand || learning || analysisHoldSamples > 0;
    analysisHoldSamples = std::max (0, analysisHoldSamples - numSamples);
    if (!enabled && !analyse)
    {
        goIdle();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    // Tracking restarts after a block in which it did not run.
    if (!trackedLastBlock)
        resetKickTracking();
    if (enabled && !enabledLastBlock)
        resetAfterSwitchOn();
    enabledLastBlock = enabled;
    designCrossovers (settings.crossoverHz);
    kickDetector.setParameters (settings.kickThresholdDb, settings.kickDetectHz, settings.kickLowCutHz);

    updatePumpSteps();
    const float attack = pumpSteps.attack;
    const Bands& release = pumpSteps.release;
    bool pumpActive = false, soloActive = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        pumpActive = pumpActive || std::abs (settings.pump[b]) > 0.01f;
        soloActive = soloActive || settings.solo[b];
    }
    // widthLimit values of 0.5 or above switch the limiter off.
    const bool widthLimitOn = settings.widthLimit < 0.5f;

    const int longest = *std::max_element (kickIntervals.begin(), kickIntervals.end());
    const double gateLength = gateSeconds (longest, fs) * fs;
    // The gate falls linearly from 1 to 0 over half a second.
    const auto gateFall = (float) (1.0 / (0.5 * fs));

    // Sends never louder than −6 dB; −40 dB closes a band's send.
    Bands send{};
    bool anySend = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // The send gain is capped at -6 dB, about 0.501. A level of -12 dB gives about 0.251, and
        // -39.99 dB or below closes the send.
        send[b] = settings.verbLevel[b] <= -39.99f ? 0.0f : gainOf (std::min (settings.verbLevel[b], -6.0f));
        // Sends also count while a band's smoothed send is still fading, so the reverb keeps
        // running until it has faded out.
        anySend = anySend || send[b] > 0.0f || verbSendSmoothed[b] > 1.0e-4f;
    }
    if (enabled && anySend)
        runReverb (buffer, numSamples);
    else
        verbActive = false;

    if (analyse && !analysedLastBlock)
    {
        analysisSplit.reset();
        for (auto& f : analysisHighPass)
            f.reset();
    }
    analysedLastBlock = analyse;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const float* wetLeft = wet.getReadPointer (0);
    const float* wetRight = wet.getReadPointer (1);

    double blockMidEnergy = 0.0;
    std::array<double, numBands> blockMid{}, blockSide{};
    Bands lastSideGain{};
    float deepestLimit = 0.0f, loudestPump = 0.0f;
    Bands midBands{}, sideBands{}, wetLeftBands{}, wetRightBands{}, analysisMid{}, analysisSide{};

    splitsRan = splitsRan || enabled;
    for (int n = 0; n < numSamples; ++n)
    {
        const float l = left[n], r = right[n];
        // Halving both makes left = mid + side and right = mid − side on output.
        const float m = (l + r) * 0.5f, s = (l - r) * 0.5f;
        blockMidEnergy += (double) m * m;

        trackKick (m);
        // The gate rises at the pump attack while the last kick is within the gate length, and
        // falls linearly otherwise.
        if (samplesSinceKick < gateLength)
            gate += (1.0f - gate) * attack;
        else
            gate = std::max (gate - gateFall, 0.0f);

        const float trigger = kickHit || holdCounter > 0 ? 1.0f : 0.0f;
        // Reset every sample, so the stored pump level is the largest band envelope of the block's
        // last sample.
        loudestPump = 0.0f;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            // Each envelope rises at the shared attack and falls at its band's own release.
            pumpEnv[b] += (trigger - pumpEnv[b]) * (pumpEnv[b] < trigger ? attack : release[b]);
            loudestPump = std::max (loudestPump, pumpEnv[b]);
        }

        if (analyse)
        {
            analysisSplit.splitSample<false> (0, analysisHighPass[0].processSample (m), analysisMid);
            analysisSplit.splitSample<false> (1, analysisHighPass[1].processSample (s), analysisSide);
            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                const float mb = analysisMid[b] * analysisMid[b], sb = analysisSide[b] * analysisSide[b];
                midBandPower[b] += (mb - midBandPower[b]) * analysisCoeff;
                sideBandPower[b] += (sb - sideBandPower[b]) * analysisCoeff;
                blockMid[b] += mb;
                blockSide[b] += sb;
            }
        }

        // Disabled blocks run analysis and kick tracking but leave the audio unchanged.
        if (!enabled)
            continue;

        if (verbActive)
        {
            reverbSplit.splitSample<true> (0, wetLeft[n] - l, wetLeftBands);
            reverbSplit.splitSample<true> (1, wetRight[n] - r, wetRightBands);
        }
        sideSplit.splitSample<true> (0, s, sideBands);
        midSplit.splitSample<true> (0, m, midBands);
        if (crossoverFade.isRunning())
            fadeSplits (s, m, wetLeft[n] - l, wetRight[n] - r, sideBands, midBands, wetLeftBands, wetRightBands);

        float midOut = 0.0f, sideOut = 0.0f;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            const bool bypassed = settings.bypass[b];
            // The pump lowers the side right on a kick and raises it between kicks.
            const float pumpGain =
                !bypassed && pumpActive ? (1.0f - 2.0f * pumpEnv[b]) * settings.pump[b] * gate : 0.0f;
            // A bypassed band passes its side at 0 dB and gets no pump and no send.
            const float sideGain = bypassed ? 0.0f : pumpGain + settings.correction[b];
            lastSideGain[b] = sideGain;
            // The send smoothing advances before the solo check, so bands left out by solo keep
            // gliding.
            verbSendSmoothed[b] += (send[b] - verbSendSmoothed[b]) * sendSmoothing;

            // While any band is soloed, bands that are not soloed are dropped from both mid and
            // side.
            if (soloActive && !settings.solo[b])
                continue;
            sideOut += gainOf (sideGain) * sideBands[b];
            midOut += midBands[b];
            if (verbActive && verbSendSmoothed[b] > 1.0e-5f && !bypassed)
            {
                const float duck = pumpActive ? gainOf (pumpGain) : 1.0f;
                const float share = duck * verbSendSmoothed[b];
                midOut += (wetLeftBands[b] + wetRightBands[b]) * 0.5f * share;
                sideOut += (wetLeftBands[b] - wetRightBands[b]) * 0.5f * share;
            }
        }

        if (widthLimitOn)
        {
            sideOutPower += (sideOut * sideOut - sideOutPower) * powerSmoothing;
            midOutPower += (midOut * midOut - midOutPower) * powerSmoothing;
            // Excess is the side-to-mid power ratio in dB above the limit. The mid floor is larger
            // than the side floor, so silence reads -30 dB.
            const float excess =
                10.0f * std::log10 ((sideOutPower + 1.0e-12f) / (midOutPower + 1.0e-9f)) - settings.widthLimit;
            float wanted = 0.0f;
            // A 2 dB soft knee: an excess of 0 wants −0.25 dB, −1 wants nothing, and 1 or more
            // wants the full excess. The reduction is capped at 30 dB.
            if (excess >= 1.0f)
                wanted = -excess;
            else if (excess > -1.0f)
                wanted = -(excess + 1.0f) * (excess + 1.0f) * 0.25f;
            wanted = std::max (wanted, -30.0f);
            // Moves toward the wanted gain at the attack step when going deeper and at the release
            // step when recovering.
            limitGainDb += (wanted - limitGainDb) * (limitGainDb > wanted ? limitAttack : limitRelease);
            sideOut *= gainOf (limitGainDb);
            deepestLimit = std::min (deepestLimit, limitGainDb);
        }
        else
        {
            limitGainDb = 0.0f;
        }

        left[n] = midOut + sideOut;
        right[n] = midOut - sideOut;
    }

    // A non-finite or overflowing input would hold the filters and powers for good.
    const auto finite = [] (const Bands& v)
    { return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); }); };
    // reset also sets every meter to its resting value. Returning here skips this block's meter
    // updates and learn accumulation.
    if (!(std::isfinite (blockMidEnergy) && std::isfinite (sideOutPower + midOutPower + limitGainDb + gate)
          && finite (midBandPower) && finite (sideBandPower) && finite (analysisMid) && finite (analysisSide)
          && finite (midBands) && finite (sideBands) && finite (wetLeftBands) && finite (wetRightBands)))
    {
        reset();
        return;
    }

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // Mid power below 1e-9 shows -60 dB rather than a ratio of near-silence.
        if (analyse)
            bandRatioDb[b].store (midBandPower[b] < 1.0e-9f
                                      ? -60.0f
                                      : 10.0f * std::log10 ((sideBandPower[b] + 1.0e-12f) / midBandPower[b]));
        appliedSideGainDb[b].store (enabled ? lastSideGain[b] : 0.0f);
    }
    pumpLevel.store (loudestPump);
    widthLimitGrDb.store (enabled ? deepestLimit : 0.0f);

    // A block counts for learning only when its mean mid power is above -50 dB, a mid RMS of about
    // 0.00316.
    if (learning && 10.0 * std::log10 (blockMidEnergy / numSamples + 1.0e-20) > -50.0)
    {
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            midEnergy[b] += blockMid[b];
            sideEnergy[b] += blockSide[b];
        }
        ++learnBlocks;
    }
}
