/*
 * Implements the AIR module's block and sample processing. process cleans the input, then
 * runBlockSteps hands the settings to every unit, glides the block-level filter parameters,
 * redesigns the biquads, picks mix-gain targets and clears any path that is heard again.
 * processSamples then runs, per sample, the ring notch, fill, exciter, band solo and high repair,
 * followed by the de-ringer, de-exciter and humanize, and blends in the delayed removed signal.
 * While firstBlock is set, filters and gains jump straight to their targets instead of gliding.
 * prepare must run before process, which passes audio untouched until the exciter reports it is
 * prepared.
 */
#include "air/AirRepair.h"

#include "air/AirInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double ringGlideSeconds = 0.012;
constexpr double highRepairGlideSeconds = 0.02;
// The notch sections glide once every this many samples (glide64), not once per sample.
constexpr int notchUpdatePeriod = 64;
} // namespace

// At 48 kHz the humanize part is max(8, floor(288 + 0.5)) = 288 samples, added to the de-exciter
// lookahead.
int AirRepair::alignmentDelayFor (double fs) noexcept
{
    return AirDeExciter::lookaheadFor (fs) + AirHumanize::baseDelayFor (fs);
}

int AirRepair::getLatency() const noexcept
{
    if (!settings.enabled)
        return 0;

    // The de-ringer frame depends on the HD flag in the settings last handed over, so the latency
    // can change between blocks.
    return getAlignmentDelay() + AirDeringer::frameSizeFor (settings.deringer.hd);
}

void AirRepair::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A rate that is NaN, infinite, zero or negative falls back to 48000 so that the coefficients
    // below stay finite.
    const double fs = (std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0) ? spec.sampleRate : 48000.0;
    sampleRate.store (fs);
    // The limit keeps a large unsigned block size from wrapping to a negative int.
    maximumBlockSize = (std::int32_t) std::min (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());

    ringTracker.prepare (fs);
    fill.prepare (fs);
    exciter.prepare (std::max (1, maximumBlockSize));
    display.prepare();
    deringer.prepare (fs);
    deExciter.prepare (fs);
    humanize.prepare (fs);
    // Sized from the lookahead and base delay, so this must follow the de-exciter and humanize
    // prepare calls.
    removedMonitor.prepare (deExciter.getLookahead(), humanize.getBaseDelay());

    // One-pole coefficients for 20 ms and 15 ms; at 48 kHz they are about 0.00104 and 0.00139 per
    // sample.
    slowMixCoefficient = 1.0 - std::exp (-1.0 / (0.02 * fs));
    fastMixCoefficient = 1.0 - std::exp (-1.0 / (0.015 * fs));

    // Reset last, so every unit starts from clear state at the new sizes.
    reset();
}

void AirRepair::reset() noexcept
{
    ringTracker.reset();
    fill.reset();
    // Where the tracker aimed the ring notch came from the signal: back to a new module's notch,
    // so the same input after a reset gives the same output.
    notches[ringNotchFirst] = AirNotchSection{};
    notches[ringNotchSecond] = AirNotchSection{};
    // This clears all three notches, shimmer included; the shimmer's targets stay as they were and
    // are rewritten in the next block.
    for (auto& notch : notches)
        notch.clearState();
    for (auto& section : sections)
        section.clearState();
    exciter.reset();
    deringer.reset();
    deExciter.reset();
    humanize.reset();
    removedMonitor.reset();
    // The next enabled block jumps filters and mix gains to their targets.
    firstBlock = true;
    // A countdown of 0 lets the notches glide on the very first sample.
    sectionCountdown = 0;
    display.reset();
}

void AirRepair::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();
    // Such blocks are left untouched and are not fed to the display either.
    if (block.getNumChannels() < 2 || n < 1 || n > (size_t) maximumBlockSize || !exciter.isPrepared())
        return;

    const int numSamples = (int) n;
    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);

    // Fed before the enabled check, so the spectrum follows the input even while AIR is off.
    display.feed (left, right, numSamples);

    if (!settings.enabled)
    {
        // The stages that hold audio start empty when AIR comes back, once per switch-off.
        if (!firstBlock)
        {
            // Only on the first disabled block: firstBlock is set true below, so later disabled
            // blocks skip this.
            deringer.reset();
            deExciter.reset();
            humanize.reset();
        }
        firstBlock = true;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Cleaned in place, so the samples the chain and the output see are already limited.
        left[i] = airSafeSample (left[i]);
        right[i] = airSafeSample (right[i]);
    }

    runBlockSteps (left, right, numSamples);
    processSamples (left, right, numSamples);
}

void AirRepair::runBlockSteps (float* left, float* right, int numSamples) noexcept
{
    const double fs = getSampleRate();

    deringer.setSettings (settings.deringer);
    deExciter.setSettings (settings);
    humanize.setSettings (settings.humanize, settings.humanizeMode);
    // Also writes the ring notch's frequency and any fixed depth and Q targets.
    ringTracker.setSettings (settings, notches[ringNotchFirst], notches[ringNotchSecond]);
    fill.setSettings (settings);

    const auto highRepair = computeHighRepairTargets (settings, fs);
    FrameParameters targets;
    targets.ringProtectFreq = settings.cutFreq;
    // The protect peak is never wider than Q 4: cutQ 8 gives 6, cutQ 4 gives 3, raised to 4.
    targets.ringProtectQ = std::max (4.0, 0.75 * settings.cutQ);
    targets.bandSoloFreq = settings.cutFreq;
    // cutQ 8 gives a band-solo Q of 7.2; anything under about 1.1 gives 1.
    targets.bandSoloQ = std::max (1.0, 0.9 * settings.cutQ);
    targets.shelfFreq = highRepair.shelfFreq;
    targets.shelfGainDb = highRepair.shelfGainDb;
    targets.lowPassFreq = highRepair.lowPassFreq;
    targets.lowPassQ1 = highRepair.lowPassQ1;
    targets.lowPassQ2 = highRepair.lowPassQ2;
    targets.removedHighPassFreq = highRepair.removedHighPassFreq;
    targets.shimmerBandPassFreq = highRepair.shimmerBandPassFreq;
    targets.shimmerBandPassQ = highRepair.shimmerBandPassQ;
    // Must run before firstBlock is cleared below, because firstBlock makes each step 1 and the
    // parameters land on their targets.
    advanceFrameParameters (targets, numSamples);
    designSections();

    auto& shimmer = notches[shimmerNotch];
    shimmer.targetFreq = highRepair.shimmerFreq;
    shimmer.targetQ = highRepair.shimmerQ;
    shimmer.targetGainDb = highRepair.shimmerGainDb;
    // The shimmer notch glides with the high repair's 20 ms, not the ring's 12 ms.
    shimmer.tauFreq = shimmer.tauQ = shimmer.tauGain = highRepairGlideSeconds;

    mixTargets = mixGainTargets();

    // The notches and mix gains jump here only after their targets for this block are set.
    if (firstBlock)
    {
        for (auto& notch : notches)
            notch.jumpToTargets (fs);
        mixGains = mixTargets;
        firstBlock = false;
    }

    // A path whose gain is 0 and stays 0 is not heard: it stands still for the block, and when it
    // is heard again it starts from silence instead of from what it held.
    const auto heard = [] (double gain, double target) { return gain != 0.0 || target != 0.0; };
    // The flags start true, so a fresh module clears nothing in its first block.
    const bool exciterWasHeard = exciterHeard, bandSoloWasHeard = bandSoloHeard, removedWasHeard = removedHeard;
    exciterHeard = heard (mixGains.exciter, mixTargets.exciter);
    bandSoloHeard = heard (mixGains.bandSolo, mixTargets.bandSolo);
    removedHeard = heard (mixGains.removed, mixTargets.removed);

    // Becoming heard again clears the path's filters so that it starts from silence instead of
    // what it held.
    if (exciterHeard && !exciterWasHeard)
    {
        exciter.reset();
        sections[exciterHighPass].clearState();
        sections[ringProtectPeak].clearState();
    }
    if (bandSoloHeard && !bandSoloWasHeard)
        sections[bandSoloBandPass].clearState();
    if (removedHeard && !removedWasHeard)
    {
        sections[removedHighPass].clearState();
        sections[removedShimmerBandPass].clearState();
        removedMonitor.reset();
    }

    // The exciter is run ahead only for an audible path; processSamples reads exciter.sample only
    // while exciterHeard.
    if (exciterHeard)
        exciter.prePass (left, right, numSamples, sections[exciterHighPass]);
}

void AirRepair::advanceFrameParameters (const FrameParameters& t, int numSamples) noexcept
{
    const double seconds = numSamples / getSampleRate();
    // One block of 512 samples at 48 kHz (10.67 ms) gives steps of 1 - exp(-0.889) = 0.589 for the
    // ring and 1 - exp(-0.533) = 0.413 for the high repair.
    const double ringStep = firstBlock ? 1.0 : 1.0 - std::exp (-seconds / ringGlideSeconds);
    const double repairStep = firstBlock ? 1.0 : 1.0 - std::exp (-seconds / highRepairGlideSeconds);
    const auto glide = [] (double& value, double target, double step)
    { value = step == 1.0 ? target : value + step * (target - value); };

    glide (frame.ringProtectFreq, t.ringProtectFreq, ringStep);
    glide (frame.ringProtectQ, t.ringProtectQ, ringStep);
    glide (frame.bandSoloFreq, t.bandSoloFreq, ringStep);
    glide (frame.bandSoloQ, t.bandSoloQ, ringStep);
    glide (frame.shelfFreq, t.shelfFreq, repairStep);
    glide (frame.shelfGainDb, t.shelfGainDb, repairStep);
    glide (frame.lowPassFreq, t.lowPassFreq, repairStep);
    glide (frame.lowPassQ1, t.lowPassQ1, repairStep);
    glide (frame.lowPassQ2, t.lowPassQ2, repairStep);
    glide (frame.removedHighPassFreq, t.removedHighPassFreq, repairStep);
    glide (frame.shimmerBandPassFreq, t.shimmerBandPassFreq, repairStep);
    glide (frame.shimmerBandPassQ, t.shimmerBandPassQ, repairStep);
}

void AirRepair::designSections() noexcept
{
    const double fs = getSampleRate();
    using T = AirBiquadType;
    // Every section is redesigned once per block from the glided frame values; the exciter
    // high-pass alone is fixed at 6 kHz.
    designAirBiquad (sections[exciterHighPass], T::highPass, fs, 6000.0, 0.7, 0.0);
    designAirBiquad (sections[ringProtectPeak], T::peaking, fs, frame.ringProtectFreq, frame.ringProtectQ, -8.0);
    designAirBiquad (sections[bandSoloBandPass], T::bandPass, fs, frame.bandSoloFreq, frame.bandSoloQ, 0.0);
    designAirBiquad (sections[highShelf], T::highShelf, fs, frame.shelfFreq, 0.0, frame.shelfGainDb);
    designAirBiquad (sections[smoothingLowPass1], T::lowPass, fs, frame.lowPassFreq, frame.lowPassQ1, 0.0);
    designAirBiquad (sections[smoothingLowPass2], T::lowPass, fs, frame.lowPassFreq, frame.lowPassQ2, 0.0);
    designAirBiquad (sections[removedHighPass], T::highPass, fs, frame.removedHighPassFreq, 0.707, 0.0);
    designAirBiquad (sections[removedShimmerBandPass], T::bandPass, fs, frame.shimmerBandPassFreq,
                     frame.shimmerBandPassQ, 0.0);
}

AirRepair::MixGains AirRepair::mixGainTargets() const noexcept
{
    const auto& s = settings;
    // Solo of the removed signal counts only while the high repair is on.
    const bool removedSolo = s.removedSolo && s.highRepair;

    MixGains t;
    // Fill solo drops the dry notched path but keeps wet (fill plus exciter); band solo drops
    // both.
    t.dry = (s.bandSolo || s.soloFill) ? 0.0 : 1.0;
    t.wet = s.bandSolo ? 0.0 : 1.0;
    // The exciter sounds only while the fill is up.
    t.exciter = s.fill > 0.0 ? 0.04 * s.exciter : 0.0;
    t.bandSolo = s.bandSolo ? 3.5 * s.monitor : 0.0;
    t.main = removedSolo ? 0.0 : 1.0;
    // Band solo overrides the removed solo. Amount 1 gives 0.9 + 0.18 = 1.08; the 1.4 cap is
    // reached at about 1.356.
    t.removed = (removedSolo && !s.bandSolo) ? std::min (1.4, 0.9 * s.highRepairAmount + 0.18) : 0.0;
    return t;
}

void AirRepair::processSamples (float* left, float* right, int numSamples) noexcept
{
    const double fs = getSampleRate();
    // The removed signal skips the de-ringer, de-exciter and humanize, so it is delayed by their
    // total to stay aligned with the processed path.
    const std::int32_t outputDelay = deringer.getFrameSize() + deExciter.getLookahead() + humanize.getBaseDelay();
    float* channels[2] = { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        // Input is copied first because the output is written back into the same buffers.
        const float x[2] = { left[i], right[i] };

        // The tracker is fed only while it adapts; otherwise the notch targets are those set per
        // block.
        if (ringTracker.isAdapting())
            ringTracker.feed (x[0], x[1], notches[ringNotchFirst], notches[ringNotchSecond]);

        if (sectionCountdown <= 0)
        {
            for (auto& notch : notches)
                notch.glide64 (fs);
            sectionCountdown = notchUpdatePeriod;
        }
        --sectionCountdown;

        // Per-sample one-pole following of each mix gain toward its block target.
        const auto follow = [] (double& gain, double target, double k) { gain += k * (target - gain); };
        follow (mixGains.dry, mixTargets.dry, slowMixCoefficient);
        follow (mixGains.wet, mixTargets.wet, slowMixCoefficient);
        follow (mixGains.exciter, mixTargets.exciter, slowMixCoefficient);
        follow (mixGains.bandSolo, mixTargets.bandSolo, fastMixCoefficient);
        follow (mixGains.main, mixTargets.main, fastMixCoefficient);
        follow (mixGains.removed, mixTargets.removed, fastMixCoefficient);

        float fillOut[2];
        fill.process (x[0], x[1], fillOut);

        float processed[2], removed[2] = { 0.0f, 0.0f };
        for (int c = 0; c < 2; ++c)
        {
            // The two ring notch sections in series, each keeping separate state per channel c.
            const auto notched =
                (float) notches[ringNotchSecond].process ((float) notches[ringNotchFirst].process (x[c], c), c);
            const auto excited =
                exciterHeard ? (float) sections[ringProtectPeak].process (exciter.sample (c, i), c) : 0.0f;
            // The band solo filters the raw input, not the notched signal.
            const double bandSolo = bandSoloHeard ? sections[bandSoloBandPass].process (x[c], c) : 0.0;

            const auto mix = (float) (mixGains.wet * (mixGains.exciter * excited + fillOut[c]) + mixGains.dry * notched
                                      + mixGains.bandSolo * bandSolo);

            // The mix goes through the high shelf, the shimmer notch and two cascaded low-passes.
            const auto shelved = (float) sections[highShelf].process (mix, c);
            const auto shimmerCut = (float) notches[shimmerNotch].process (shelved, c);
            const auto smoothed = (float) sections[smoothingLowPass1].process (shimmerCut, c);
            processed[c] = (float) sections[smoothingLowPass2].process (smoothed, c);

            // The removed signal is taken from the mix before the shelf: its high band plus the
            // shimmer band.
            if (removedHeard)
                removed[c] = (float) sections[removedHighPass].process (mix, c)
                             + (float) sections[removedShimmerBandPass].process (mix, c);
        }

        float removedDelayed[2] = { 0.0f, 0.0f };
        if (removedHeard)
            removedMonitor.process (removed, outputDelay, removedDelayed);

        // Order matters: de-ringer, then de-exciter, then humanize, all in place on processed.
        deringer.processSample (processed[0], processed[1]);
        deExciter.processSample (processed[0], processed[1]);
        humanize.processSample (processed[0], processed[1]);

        for (int c = 0; c < 2; ++c)
            channels[c][i] = (float) (removedDelayed[c] * mixGains.removed + processed[c] * mixGains.main);
    }
}
