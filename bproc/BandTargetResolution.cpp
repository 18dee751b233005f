/*
 * Combines one block's macro presets and direct per-band parameters into per-band targets.
 * resolveBandTargets first has addVibe and then addAnalogEq add their presets into one
 * BandContributions total and one Haas delay accumulator. It then walks every grid band, adds each
 * direct parameter to the totals and clamps the sum to that kind's range; a pending window edit
 * takes the place of the parameter. Haas delays are averaged in a second pass because they need
 * each band's clamped Haas amount. The macro memories are written only under their locks, and only
 * when mayStore agrees the selected preset is current.
 */
#include "bproc/BandTargetResolution.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cap on a VIBE preset's played amount. The stacked memory stores the live amount uncapped, and
// the cap applies only when it plays.
constexpr float largestVibeAmount = 0.5f;
// Q a band gets when its Q parameter is missing, and in place of a NaN sum.
constexpr float neutralBandQ = 1.2f;

float readPointer (const std::atomic<float>* p, float whenMissing) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : whenMissing;
}

// The remembered value of the selected preset follows the live control only while the listener
// agrees that this preset is current, before and after the controls were read.
bool mayStore (int selected, int currentBefore, const std::atomic<int>& current, size_t size) noexcept
{
    // Example: selected 3, currentBefore 3, current now 3 and size 8 stores. If the listener reads
    // -1 before or now, nothing is stored. A negative or out-of-range index is rejected before any
    // indexing.
    return selected >= 0 && (size_t) selected < size && selected == currentBefore
           && current.load (std::memory_order_acquire) == currentBefore;
}

void addVibe (const MacroControls& c, int currentVibe, const VibeMacroMemory& vibe, BandContributions& totals,
              HaasDelayAccumulator& delays) noexcept
{
    // Unstacked: only the selected preset plays, at the live amount. The remembered amounts are
    // neither read nor written, so no lock is taken.
    if (!c.stacked)
    {
        const float a = std::min (c.vibeAmount, largestVibeAmount);
        if (c.vibePreset >= 0 && (size_t) c.vibePreset < vibe.presets.size() && a > 0.0f)
            addPlacedBandSet (vibe.presets[(size_t) c.vibePreset].bands, a, BandSetOutputs::all (totals, delays));
        return;
    }

    // Held across both the store and the loop, so the loop plays the amount just stored.
    const juce::ScopedLock lock (vibe.amountsLock);
    if (mayStore (c.vibePreset, currentVibe, vibe.currentPreset, vibe.amounts.size()))
        vibe.amounts[(size_t) c.vibePreset] = c.vibeAmount;

    // Only presets that have both a band set and an amount slot play; extra entries on either side
    // are ignored.
    const size_t count = std::min (vibe.presets.size(), vibe.amounts.size());
    for (size_t p = 0; p < count; ++p)
    {
        const float a = std::min (vibe.amounts[p], largestVibeAmount);
        if (a > 0.0f) // also skips NaN
            addPlacedBandSet (vibe.presets[p].bands, a, BandSetOutputs::all (totals, delays));
    }
}

void addAnalogEq (const MacroControls& c, int currentAeq, const AeqMacroMemory& aeq, BandContributions& totals,
                  HaasDelayAccumulator& delays, BandMap& aeqBandQDelta) noexcept
{
    // Both locks are held for the whole function, always taken presets first, then sweep.
    const juce::ScopedLock presetsLock (aeq.presetsLock);
    const juce::ScopedLock sweepLock (aeq.sweepLock);

    // Reset each block before the presets below write their Q changes into it through
    // outputs.qChange.
    aeqBandQDelta.fill (0.0f);

    const int s = c.aeqPreset;
    // Sweeping knobs are not written into the row, so the remembered row keeps their earlier value
    // while the live knob moves.
    if (mayStore (s, currentAeq, aeq.currentPreset, aeq.rows.size()))
        for (size_t k = 0; k < c.knobs.size(); ++k)
            if (!aeq.sweeping[k])
                aeq.rows[(size_t) s][k] = c.knobs[k];

    auto outputs = BandSetOutputs::all (totals, delays);
    // Analog EQ Q changes go to aeqBandQDelta, which the caller adds to each band's Q separately.
    outputs.qChange = &aeqBandQDelta;

    const size_t count = std::min (aeq.presets.size(), aeq.rows.size());
    for (size_t p = 0; p < count; ++p)
    {
        // The selected preset always plays the live knobs of the sweeping knobs (the others were
        // stored above, or stay as remembered while the listener switches presets).
        auto values = aeq.rows[p];
        if ((int) p == s)
            for (size_t k = 0; k < values.size(); ++k)
                if (aeq.sweeping[k])
                    values[k] = c.knobs[k];

        // A preset whose knobs all lie within 0.0001 of zero is skipped. For example, {0, 0.00005}
        // skips and {0, 0.2} plays. NaN compares false, so a NaN knob counts as unturned.
        const bool turned = std::any_of (values.begin(), values.end(), [] (float v) { return std::abs (v) > 0.0001f; });
        if (turned)
            applyAeqKnobs (aeq.presets[p].knobs, values, outputs, &c.shifts, &c.qAmounts);
    }
}
} // namespace

float readBandParam (const BprocPendingEdits& pending, BprocKind kind, int band,
                     const BandParamPointers& family) noexcept
{
    float value = 0.0f;
    // A pending edit wins even when its value is 0.
    if (pending.readPending ((int) kind, band, value))
        return value;
    return readPointer (family[(size_t) band], 0.0f);
}

ResolvedBandTargets resolveBandTargets (const MacroControls& controls, int currentVibe, int currentAeq,
                                        const VibeMacroMemory& vibe, const AeqMacroMemory& aeq,
                                        const DirectBandParameters& direct, const BprocPendingEdits& pending,
                                        const BandFrequencies& centres, BandMap& aeqBandQDelta) noexcept
{
    using Kind = BprocKind;

    BandContributions totals;
    HaasDelayAccumulator delays;
    // VIBE first, then Analog EQ; both add into the same totals and delays before any direct value
    // is read.
    addVibe (controls, currentVibe, vibe, totals, delays);
    addAnalogEq (controls, currentAeq, aeq, totals, delays, aeqBandQDelta);

    ResolvedBandTargets t;
    for (int band = 0; band < numGridBands; ++band)
    {
        const auto b = (size_t) band;
        const float h = readBandParam (pending, Kind::Haas, band, direct.haas);

        // Example: macro 0.8 plus direct 0.5 gives 1.3, which plays as 1.0.
        const float haas = std::clamp (totals.haas[b] + h, -1.0f, 1.0f);
        // Only the direct Haas amount and this band's L/R delay parameters enter here; missing
        // delays read 10 and 20. The macro delays were added earlier.
        accumulateHaasDelay (delays, band, h, readPointer (direct.haasL[b], 10.0f),
                             readPointer (direct.haasR[b], 20.0f));

        t.eqDb[b] = totals.eqDb[b] + readBandParam (pending, Kind::Eq, band, direct.eq);
        t.compTargetDb[b] = totals.compTargetDb[b] + readBandParam (pending, Kind::Comp, band, direct.comp);
        t.haas[b] = haas;
        // Width is a factor; totals and direct are changes from 1. Macro 0.5 plus direct 0.2 gives
        // 1.7, a total below -1 gives 0, and anything above 3 holds at 3.
        t.wide[b] = std::clamp (totals.wideChange[b] + readBandParam (pending, Kind::Wide, band, direct.wide) + 1.0f,
                                0.0f, 3.0f);
        t.rev[b] = std::clamp (totals.rev[b] + readBandParam (pending, Kind::Rev, band, direct.rev), 0.0f, 1.0f);
        t.tran[b] = std::clamp (totals.tran[b] + readBandParam (pending, Kind::Tran, band, direct.tran), -1.0f, 1.0f);
        t.sat[b] = std::clamp (totals.sat[b] + readBandParam (pending, Kind::Sat, band, direct.sat), 0.0f, 1.0f);
        t.fill[b] = std::clamp (totals.fill[b] + readBandParam (pending, Kind::Fill, band, direct.fill), -1.0f, 1.0f);

        const float q = totals.qChange[b] + readPointer (direct.q[b], neutralBandQ) + aeqBandQDelta[b];
        // Example: 1.2 + 0.5 + 7 = 8.7 plays as 8, and a NaN anywhere in the sum plays 1.2.
        t.q[b] = std::isnan (q) ? neutralBandQ : std::clamp (q, 0.3f, 8.0f);

        t.freqHz[b] = centres[b];
        const float scTarget = readPointer (direct.scTarget[b], 0.0f);
        // A target below 1 falls back to the band centre; this includes a missing pointer (read as
        // 0) and NaN.
        t.scTargetHz[b] = scTarget >= 1.0f ? scTarget : centres[b];

        // Mid and side EQ take no macro contribution.
        t.eqMidDb[b] = readBandParam (pending, Kind::EqMid, band, direct.eqMid);
        t.eqSideDb[b] = readBandParam (pending, Kind::EqSide, band, direct.eqSide);
    }

    // Mean delays from the clamped Haas amounts, once every contribution is in.
    for (int band = 0; band < numGridBands; ++band)
    {
        const auto b = (size_t) band;
        // Every band's Haas total is final only after the first loop.
        t.haasDelayLMs[b] = meanHaasDelayL (delays, band, t.haas[b]);
        t.haasDelayRMs[b] = meanHaasDelayR (delays, band, t.haas[b]);
    }

    return t;
}
