/*
 * Checks how resolveBandTargets merges VIBE presets, Analog EQ presets, direct per-band parameters
 * and pending edits into one set of per-band targets. A small fixture holds the processor's side:
 * preset lists with per-preset stored amounts or knob rows behind locks, the index the listener
 * has switched to, and atomic parameters read through pointers. Resolution writes to that state as
 * well as reading it. It stores the live amount or knob into the current preset's slot when the
 * controls and the switched-to index agree, and it publishes the Analog EQ Q change into
 * aeqBandQDelta.
 */
#include "bproc/BandTargetResolution.h"

#include <gtest/gtest.h>

namespace
{
// 21 raw parameter values and the pointers the resolution reads them through.
struct ParamFamily
{
    // All 21 atomics start at initial, and each pointer addresses its own value in this object.
    // The family must stay where it was built for the pointers to hold.
    explicit ParamFamily (float initial)
    {
        for (size_t b = 0; b < 21; ++b)
        {
            values[b].store (initial);
            pointers[b] = &values[b];
        }
    }

    std::array<std::atomic<float>, 21> values;
    BandParamPointers pointers;
};

BandSet eqOn (float freq, float gain, float q = 0.0f)
{
    BandSet set;
    set.eq.push_back ({ freq, gain, q });
    return set;
}

// The processor's side of the resolution in miniature: three VIBE presets with +10 dB on bands
// 3, 5 and 7, three Analog EQ presets whose knob 5 "+6" step puts +10 dB on bands 9, 11 and 13,
// neutral direct parameters.
struct Resolution
{
    // The VIBE presets' frequencies land on bands 3, 5 and 7 and the Analog EQ ones on bands 9, 11
    // and 13. Each preset's effect can then be read on a band of its own.
    Resolution()
    {
        for (const float freq : { 60.0f, 123.0f, 255.0f })
            vibePresets.push_back ({ "vibe", eqOn (freq, 10.0f), "vibe.json" });
        // Stored amounts and knob rows start at 0, so a preset sounds only once a case gives it a
        // stored or a live value.
        vibeAmounts.assign (3, 0.0f);

        for (const float freq : { 527.0f, 1091.0f, 2258.0f })
        {
            AeqPreset preset;
            preset.knobs[5].plus6 = eqOn (freq, 10.0f);
            aeqPresets.push_back (preset);
        }
        aeqRows.assign (3, {});
    }

    ResolvedBandTargets resolve()
    {
        const DirectBandParameters direct{ eq.pointers,   eqMid.pointers,   eqSide.pointers, comp.pointers,
                                           haas.pointers, haasL.pointers,   haasR.pointers,  wide.pointers,
                                           rev.pointers,  tran.pointers,    sat.pointers,    fill.pointers,
                                           q.pointers,    scTarget.pointers };
        // Passes each preset list with its lock and the atomic switched-to index, and returns
        // targets on the grid's frequencies. aeqBandQDelta is written on every call.
        return resolveBandTargets (controls, currentVibe.load(), currentAeq.load(),
                                   { vibePresets, vibeAmounts, vibeAmountsLock, currentVibe },
                                   { aeqPresets, aeqRows, aeqPresetsLock, sweeping, sweepLock, currentAeq }, direct,
                                   pending, bandGridFrequencies(), aeqBandQDelta);
    }

    // Neutral direct values: no gain or amount, Haas delays of 10 / 20 ms and a band Q of 1.2.
    ParamFamily eq{ 0.0f }, eqMid{ 0.0f }, eqSide{ 0.0f }, comp{ 0.0f }, haas{ 0.0f }, haasL{ 10.0f }, haasR{ 20.0f },
        wide{ 0.0f }, rev{ 0.0f }, tran{ 0.0f }, sat{ 0.0f }, fill{ 0.0f }, q{ 1.2f }, scTarget{ 0.0f };

    std::vector<VibePreset> vibePresets;
    std::vector<float> vibeAmounts;
    juce::CriticalSection vibeAmountsLock;
    // Index the listener has switched to; the cases use -1 for a switch in progress.
    std::atomic<int> currentVibe{ 0 };

    std::vector<AeqPreset> aeqPresets;
    std::vector<std::array<float, aeqKnobCount>> aeqRows;
    juce::CriticalSection aeqPresetsLock, sweepLock;
    std::array<bool, aeqKnobCount> sweeping{};
    std::atomic<int> currentAeq{ 0 };

    BprocPendingEdits pending;
    BandMap aeqBandQDelta{};
    MacroControls controls;
};
} // namespace

TEST (BandTargetResolution, VibeAmountsInSingleAndStackedMode)
{
    struct Case
    {
        const char* label;
        bool stacked;
        int preset, current;
        float vibeAmount;
        std::array<float, 3> storedBefore, expectedDb, storedAfter; // presets 0..2, dB on bands 3, 5, 7
    };
    // Single mode maps amount 1 to half the preset (10 becomes 5 dB) and 0.3 to 0.3, and leaves
    // stored amounts alone. Stacked mode sounds every preset by its stored amount. The live 0.2
    // replaces preset 2's stored 0.7 only when the selected preset matches the switched-to one and
    // is in the list. The result is 0.8 giving 5 dB and 0.2 giving 2 dB.
    const Case cases[] = {
        { "single: 1 applies 0.5", false, 1, 1, 1.0f, { 0, 0, 0 }, { 0, 5, 0 }, { 0, 0, 0 } },
        { "single: 0.3 applies 0.3", false, 1, 1, 0.3f, { 0, 0, 0 }, { 0, 3, 0 }, { 0, 0, 0 } },
        { "single: stored amounts unused", false, 0, 0, 0.0f, { 0.8f, 0.8f, 0.8f }, { 0, 0, 0 }, { 0.8f, 0.8f, 0.8f } },
        { "single: index past the list", false, 3, 3, 1.0f, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } },
        { "stacked: 0.8, 0, 0.2", true, 2, 2, 0.2f, { 0.8f, 0, 0.7f }, { 5, 0, 2 }, { 0.8f, 0, 0.2f } },
        { "stacked: index past the list", true, 3, 3, 0.9f, { 0.8f, 0, 0.2f }, { 5, 0, 2 }, { 0.8f, 0, 0.2f } },
        { "stacked: inside a preset switch", true, 2, -1, 0.9f, { 0.8f, 0, 0.2f }, { 5, 0, 2 }, { 0.8f, 0, 0.2f } },
        { "stacked: listener not yet on it", true, 2, 0, 0.9f, { 0.8f, 0, 0.2f }, { 5, 0, 2 }, { 0.8f, 0, 0.2f } },
    };

    for (const auto& c : cases)
    {
        Resolution r;
        r.controls.stacked = c.stacked;
        r.controls.vibePreset = c.preset;
        r.controls.vibeAmount = c.vibeAmount;
        r.currentVibe = c.current;
        r.vibeAmounts.assign (c.storedBefore.begin(), c.storedBefore.end());

        const auto t = r.resolve();
        EXPECT_NEAR (t.eqDb[3], c.expectedDb[0], 1.0e-5f) << c.label;
        EXPECT_NEAR (t.eqDb[5], c.expectedDb[1], 1.0e-5f) << c.label;
        EXPECT_NEAR (t.eqDb[7], c.expectedDb[2], 1.0e-5f) << c.label;
        for (size_t p = 0; p < 3; ++p)
            EXPECT_FLOAT_EQ (r.vibeAmounts[p], c.storedAfter[p]) << c.label << ", preset " << p;
    }
}

TEST (BandTargetResolution, EveryAnalogEqPresetWithTurnedKnobsSounds)
{
    struct Case
    {
        const char* label;
        int selected, current;
        bool knob5Sweeps;
        float liveKnob5;
        std::array<float, 3> rowsBefore;            // knob 5 of presets 0..2
        std::array<float, 3> expectedDb, rowsAfter; // dB on bands 9, 11, 13
    };
    // A row scales the preset's "+6" step, so 0.4 gives 4 of the 10 dB. The live knob is written
    // into the selected row only when the selection matches the switched-to index, lies in the
    // list and the knob is not sweeping. A sweeping knob still sounds at its live value; otherwise
    // the stored rows sound as they are.
    const Case cases[] = {
        { "another preset keeps sounding", 0, 0, false, 0.0f, { 0, 0, 0.4f }, { 0, 0, 4 }, { 0, 0, 0.4f } },
        { "the selected row follows the knob", 1, 1, false, 0.5f, { 0, 0, 0 }, { 0, 5, 0 }, { 0, 0.5f, 0 } },
        { "a sweeping knob sounds, its row kept", 1, 1, true, 0.5f, { 0, 0.2f, 0 }, { 0, 5, 0 }, { 0, 0.2f, 0 } },
        { "inside a preset switch", 1, -1, false, 0.9f, { 0.3f, 0.2f, 0 }, { 3, 2, 0 }, { 0.3f, 0.2f, 0 } },
        { "index past the list", 3, 3, false, 0.9f, { 0, 0.2f, 0 }, { 0, 2, 0 }, { 0, 0.2f, 0 } },
    };

    for (const auto& c : cases)
    {
        Resolution r;
        r.controls.aeqPreset = c.selected;
        r.currentAeq = c.current;
        r.controls.knobs[5] = c.liveKnob5;
        r.sweeping[5] = c.knob5Sweeps;
        for (size_t p = 0; p < 3; ++p)
            r.aeqRows[p][5] = c.rowsBefore[p];

        const auto t = r.resolve();
        EXPECT_NEAR (t.eqDb[9], c.expectedDb[0], 1.0e-5f) << c.label;
        EXPECT_NEAR (t.eqDb[11], c.expectedDb[1], 1.0e-5f) << c.label;
        EXPECT_NEAR (t.eqDb[13], c.expectedDb[2], 1.0e-5f) << c.label;
        for (size_t p = 0; p < 3; ++p)
            EXPECT_FLOAT_EQ (r.aeqRows[p][5], c.rowsAfter[p]) << c.label << ", preset " << p;
    }
}

TEST (BandTargetResolution, PendingEditsAreHeardUntilTheirBitClears)
{
    Resolution r;
    r.pending.setPending ((int) BprocKind::Eq, 3, 6.0f);
    r.pending.setPending ((int) BprocKind::EqSide, 4, -2.0f);
    r.pending.setPending ((int) BprocKind::Wide, 6, 0.5f);
    // CompMid is outside what resolution reads, so this edit leaves compTargetDb at 0.
    r.pending.setPending ((int) BprocKind::CompMid, 3, 9.0f); // not a resolved kind

    auto t = r.resolve();
    EXPECT_FLOAT_EQ (t.eqDb[3], 6.0f);
    EXPECT_FLOAT_EQ (t.eqSideDb[4], -2.0f);
    EXPECT_FLOAT_EQ (t.wide[6], 1.5f) << "a pending width is the change, not the factor";
    EXPECT_FLOAT_EQ (t.compTargetDb[3], 0.0f);

    // Once the pending bits clear, the direct parameters are read again: eq band 3 follows its new
    // value 1 and eqSide band 4 falls back to 0.
    r.pending.clearAll();
    r.eq.values[3].store (1.0f);
    t = r.resolve();
    EXPECT_FLOAT_EQ (t.eqDb[3], 1.0f) << "back to the parameter";
    EXPECT_FLOAT_EQ (t.eqSideDb[4], 0.0f);
}

TEST (BandTargetResolution, DirectParametersCombineWithTheMacros)
{
    Resolution r;
    r.vibePresets[0].bands.wide.push_back ({ 4671.0f, 1.6f });
    r.vibePresets[0].bands.eq.push_back ({ 1091.0f, 0.0f, 2.0f });
    r.vibePresets[0].bands.eq.push_back ({ 20.0f, 0.0f, -40.0f });
    r.vibePresets[0].bands.rev.push_back ({ 60.0f, 0.4f });
    r.controls.vibePreset = 0;
    r.controls.vibeAmount = 0.5f;

    // The direct width is a change added to the neutral factor 1, so 1 + 2 + 1.6 x 0.5 = 3.8 is
    // clamped to 3. The untouched band 14 stays at 1.
    r.wide.values[15].store (2.0f);
    // 0.9 plus the VIBE reverb 0.4 x 0.5 gives 1.1, clamped to 1.
    r.rev.values[3].store (0.9f);
    r.tran.values[8].store (-1.0f);
    r.sat.values[8].store (1.0f);
    r.fill.values[8].store (-0.5f);
    r.eq.values[2].store (18.0f);
    r.eq.values[3].store (1.0f);
    r.comp.values[2].store (-18.0f);
    // Sidechain targets below 1 Hz, here 0 and 0.5, resolve to the band's centre; 1500 Hz is kept.
    r.scTarget.values[1].store (0.5f);
    r.scTarget.values[2].store (1500.0f);

    const auto t = r.resolve();
    EXPECT_FLOAT_EQ (t.wide[15], 3.0f) << "width factor clamped to 3";
    EXPECT_FLOAT_EQ (t.wide[14], 1.0f);
    EXPECT_FLOAT_EQ (t.rev[3], 1.0f) << "reverb send clamped to 1";
    EXPECT_FLOAT_EQ (t.tran[8], -1.0f);
    EXPECT_FLOAT_EQ (t.sat[8], 1.0f);
    EXPECT_FLOAT_EQ (t.fill[8], -0.5f);
    EXPECT_FLOAT_EQ (t.eqDb[2], 18.0f);
    EXPECT_FLOAT_EQ (t.compTargetDb[2], -18.0f);
    EXPECT_FLOAT_EQ (t.eqDb[3], 6.0f) << "the VIBE gain adds to the direct one";

    EXPECT_FLOAT_EQ (t.q[11], 2.2f) << "VIBE q 2 at 0.5 on top of 1.2";
    // Band 0 gets 1.2 + (-40 x 0.5) = -18.8 and is raised to the floor of 0.3.
    EXPECT_FLOAT_EQ (t.q[0], 0.3f) << "floor";
    EXPECT_FLOAT_EQ (t.q[5], 1.2f);

    EXPECT_FLOAT_EQ (t.scTargetHz[0], bandGridFrequencies()[0]);
    EXPECT_FLOAT_EQ (t.scTargetHz[1], bandGridFrequencies()[1]) << "below 1 Hz means the band centre";
    EXPECT_FLOAT_EQ (t.scTargetHz[2], 1500.0f);
    EXPECT_EQ (t.freqHz, bandGridFrequencies());
}

TEST (BandTargetResolution, HaasDelaysFollowTheDirectParameters)
{
    struct Case
    {
        const char* label;
        float haas, delayL, delayR, expectedL, expectedR;
    };
    // A negative Haas level swaps the two direct delays. With level 0 the direct delays are
    // ignored and the defaults of 10 / 20 ms are reported.
    const Case cases[] = {
        { "positive", 0.5f, 4.0f, 12.0f, 4.0f, 12.0f },
        { "negative swaps sides", -0.5f, 4.0f, 12.0f, 12.0f, 4.0f },
        { "no Haas anywhere", 0.0f, 4.0f, 12.0f, 10.0f, 20.0f },
    };

    for (const auto& c : cases)
    {
        Resolution r;
        r.haas.values[6].store (c.haas);
        r.haasL.values[6].store (c.delayL);
        r.haasR.values[6].store (c.delayR);
        const auto t = r.resolve();
        EXPECT_FLOAT_EQ (t.haas[6], c.haas) << c.label;
        EXPECT_FLOAT_EQ (t.haasDelayLMs[6], c.expectedL) << c.label;
        EXPECT_FLOAT_EQ (t.haasDelayRMs[6], c.expectedR) << c.label;
    }
}

TEST (BandTargetResolution, AnalogEqQChangeIsPublishedAndEntersTheBandQ)
{
    Resolution r;
    r.controls.aeqPreset = 1;
    r.currentAeq = 1;
    r.controls.knobs[5] = 1.0f;
    r.controls.qAmounts[5] = 1.0f;
    // Preset 1 puts its step on band 11. With the knob and Q amount at 1, the published change
    // there is 3.6 and the band Q becomes 1.2 + 3.6 = 4.8. Band 10's stale 7 is overwritten with
    // 0.
    r.aeqBandQDelta.fill (7.0f); // last block's value must not survive

    const auto t = r.resolve();
    EXPECT_NEAR (r.aeqBandQDelta[11], 3.6f, 1.0e-5f);
    EXPECT_EQ (r.aeqBandQDelta[10], 0.0f);
    EXPECT_NEAR (t.q[11], 4.8f, 1.0e-5f);
}
