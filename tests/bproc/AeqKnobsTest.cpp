/*
 * Tests applyAeqKnobs, which turns knob values into per-band contributions. A preset gives each
 * knob a "+6" and a "-6" step of eq, comp, haas, wide, rev, tran, sat and fill entries. Optional
 * per-knob shift and Q-amount arrays change where and how those entries land. Each test fills a
 * fresh Outputs, then checks the 21-band maps and the Haas delay means against values worked from
 * the entries.
 */
#include "bproc/AeqKnobs.h"

#include <gtest/gtest.h>

namespace
{
// A preset whose knob 5 has a "+6" step of one eq entry {1000 Hz, +6 dB} and a "-6" step of
// {1000 Hz, -6 dB}; every other step is empty.
AeqPresetKnobs knobFiveEq()
{
    // Default-constructed knobs hold empty steps, so only knob 5 can add anything.
    AeqPresetKnobs knobs;
    knobs[5].plus6.eq.push_back ({ 1000.0f, 6.0f, 0.0f });
    knobs[5].minus6.eq.push_back ({ 1000.0f, -6.0f, 0.0f });
    return knobs;
}

// Bundles the band maps and the Haas delay accumulator, so one applyAeqKnobs call can fill both
// through the AeqKnobOutputs view that all() builds.
struct Outputs
{
    BandContributions totals;
    HaasDelayAccumulator delays;

    AeqKnobOutputs all() { return BandSetOutputs::all (totals, delays); }
};

// Value-initialised, so every knob but k sits at 0 and plays no step.
AeqKnobValues knob (int k, float v)
{
    AeqKnobValues values{};
    values[(size_t) k] = v;
    return values;
}

// Sums absolute values, so contributions of opposite sign cannot cancel: a result of exactly 0
// means no band was touched.
float sum (const BandMap& map)
{
    float s = 0.0f;
    for (auto v : map)
        s += std::abs (v);
    return s;
}
} // namespace

// Travel scales the step it plays, taking +6 for positive values and -6 for negative ones: -0.5 ×
// -6 gives -3 dB. For the octave case the share is log-linear: ln(2182/1570) / ln(2258/1570) ≈
// 0.906, so band 13 gets 6 × 0.906 ≈ 5.435 and band 12 the remaining 0.565. Q change scales with
// travel too: 3.6 at full travel, 1.8 at half.
TEST (AeqKnobs, ShiftAndQAmountMoveAndWidenTheStep)
{
    struct Case
    {
        const char* label;
        float value, shift, qAmount;
        std::vector<std::pair<size_t, float>> gains; // band, dB
        std::vector<std::pair<size_t, float>> qs;    // band, Q change
    };
    const Case cases[] = {
        { "plain", 1.0f, 0.0f, 0.0f, { { 11, 6.0f } }, {} },
        { "down travel plays the -6 step", -0.5f, 0.0f, 0.0f, { { 11, -3.0f } }, {} },
        { "a tiny turn still counts", -0.00015f, 0.0f, 0.0f, { { 11, -6.0f * 0.00015f } }, {} },
        // 1091 Hz moved an octave up to 2182 Hz: shared between 1570 and 2258 Hz on the log scale.
        { "one octave up", 1.0f, 1.0f, 0.0f, { { 12, 0.565f }, { 13, 5.435f } }, {} },
        { "Q amount 1", 1.0f, 0.0f, 1.0f, { { 11, 6.0f } }, { { 11, 3.6f } } },
        { "Q amount 1 at half travel", 0.5f, 0.0f, 1.0f, { { 11, 3.0f } }, { { 11, 1.8f } } },
        { "Q amount -1 narrows toward 0.3", 1.0f, 0.0f, -1.0f, { { 11, 6.0f } }, { { 11, -0.9f } } },
    };

    for (const auto& c : cases)
    {
        Outputs out;
        AeqKnobValues shifts{}, qs{};
        shifts[5] = c.shift;
        qs[5] = c.qAmount;
        applyAeqKnobs (knobFiveEq(), knob (5, c.value), out.all(), &shifts, &qs);

        BandMap expectedGain{}, expectedQ{};
        for (auto [b, v] : c.gains)
            expectedGain[b] = v;
        for (auto [b, v] : c.qs)
            expectedQ[b] = v;
        // Every band is checked, so a contribution leaking onto any band outside the expected list
        // fails.
        for (size_t b = 0; b < 21; ++b)
        {
            EXPECT_NEAR (out.totals.eqDb[b], expectedGain[b], 0.01f) << c.label << ", band " << b;
            EXPECT_NEAR (out.totals.qChange[b], expectedQ[b], 1.0e-4f) << c.label << ", band " << b;
        }
    }
}

// Even with non-zero shifts and Q amounts on every knob, a turn of 0.00005 must add nothing, while
// the -0.00015 turn above does count. A full-travel knob with empty steps must add nothing as
// well.
TEST (AeqKnobs, KnobsNearTheCentreAndEmptyStepsAddNothing)
{
    AeqKnobValues shifts{}, qs{};
    shifts.fill (0.7f);
    qs.fill (-0.4f);

    Outputs out;
    applyAeqKnobs (knobFiveEq(), knob (5, 0.00005f), out.all(), &shifts, &qs);
    applyAeqKnobs (knobFiveEq(), knob (4, 1.0f), out.all(), &shifts, &qs); // knob 4's steps are empty
    EXPECT_EQ (sum (out.totals.eqDb) + sum (out.totals.qChange) + sum (out.totals.wideChange), 0.0f);
}

// An octave shift would move these entries off either end of the 21-band grid. The whole 4 dB must
// stay on the end band (0 or 20) and nowhere else.
TEST (AeqKnobs, ShiftsStopAtTheEndsOfTheGrid)
{
    for (const auto& [entryHz, shift, band] :
         { std::tuple{ 20.0f, -1.0f, size_t{ 0 } }, std::tuple{ 13904.0f, 1.0f, size_t{ 20 } } })
    {
        AeqPresetKnobs knobs;
        knobs[0].plus6.eq.push_back ({ entryHz, 4.0f, 0.0f });
        AeqKnobValues shifts{};
        shifts[0] = shift;

        Outputs out;
        applyAeqKnobs (knobs, knob (0, 1.0f), out.all(), &shifts, nullptr);
        EXPECT_FLOAT_EQ (out.totals.eqDb[band], 4.0f) << entryHz << " Hz";
        EXPECT_FLOAT_EQ (sum (out.totals.eqDb), 4.0f) << entryHz << " Hz";
    }
}

// Both entries fall on band 4, and their levels add to 1.6 with no clamp to 1. The two delay pairs
// average with equal weight: (10 + 4) / 2 = 7 ms left and (20 + 8) / 2 = 14 ms right.
TEST (AeqKnobs, ContributionsOfSeveralKnobsAddUp)
{
    AeqPresetKnobs knobs;
    knobs[2].plus6.haas.push_back ({ 86.0f, 0.8f, 10.0f, 20.0f });
    knobs[3].plus6.haas.push_back ({ 86.0f, 0.8f, 4.0f, 8.0f });
    AeqKnobValues values{};
    values[2] = values[3] = 1.0f;

    Outputs out;
    applyAeqKnobs (knobs, values, out.all());
    EXPECT_FLOAT_EQ (out.totals.haas[4], 1.6f) << "each knob is clamped alone; the caller clamps the sum";
    EXPECT_FLOAT_EQ (meanHaasDelayL (out.delays, 4, 1.0f), 7.0f);
    EXPECT_FLOAT_EQ (meanHaasDelayR (out.delays, 4, 1.0f), 14.0f);
}

// All entries fall on band 5. Rev's 0.7 + 0.7 is clamped to 1.0 on both paths. Width differs: with
// no Q amount only 0.2 shows, while a Q amount (the shifted path) adds 0.4 + 0.2 = 0.6. A negative
// Haas level swaps the sides, so the left mean reads the entry's 16 ms right delay.
TEST (AeqKnobs, ShiftedPathSumsWidthEntriesOnABandAndClampsPerKnob)
{
    AeqPresetKnobs knobs;
    auto& step = knobs[0].plus6;
    step.wide = { { 123.0f, 0.4f }, { 123.0f, 0.2f } };
    step.rev = { { 123.0f, 0.7f }, { 123.0f, 0.7f } };
    step.haas = { { 123.0f, -0.5f, 6.0f, 16.0f } };

    AeqKnobValues qs{};
    for (const float qAmount : { 0.0f, 0.5f })
    {
        qs[0] = qAmount;
        Outputs out;
        applyAeqKnobs (knobs, knob (0, 1.0f), out.all(), nullptr, &qs);
        const bool shifted = qAmount != 0.0f;
        EXPECT_FLOAT_EQ (out.totals.wideChange[5], shifted ? 0.6f : 0.2f) << "Q amount " << qAmount;
        EXPECT_FLOAT_EQ (out.totals.rev[5], 1.0f) << "Q amount " << qAmount;
        EXPECT_FLOAT_EQ (out.totals.haas[5], -0.5f) << "Q amount " << qAmount;
        EXPECT_FLOAT_EQ (meanHaasDelayL (out.delays, 5, -0.5f), 16.0f) << "mirrored, Q amount " << qAmount;
    }
}

// Only five maps are passed, and no Q amounts. The sums of absolute values must still match the
// entries with or without a shift, because splitting a positive entry between two bands keeps its
// total.
TEST (AeqKnobs, WithoutTheOptionalOutputsOnlyTheFirstFiveChange)
{
    AeqPresetKnobs knobs;
    auto& step = knobs[7].plus6;
    step.eq = { { 4000.0f, 3.0f, 0.5f } };
    step.comp = { { 4000.0f, 2.0f } };
    step.haas = { { 4000.0f, 0.3f, 5.0f, 9.0f } };
    step.wide = { { 4000.0f, 0.5f } };
    step.rev = { { 4000.0f, 0.2f } };
    step.tran = { { 4000.0f, 0.4f } };
    step.sat = { { 4000.0f, 0.4f } };
    step.fill = { { 4000.0f, 0.4f } };

    for (const float shift : { 0.0f, 0.3f })
    {
        AeqKnobValues shifts{};
        shifts[7] = shift;
        BandContributions totals;
        applyAeqKnobs (knobs, knob (7, 1.0f),
                       { totals.eqDb, totals.compTargetDb, totals.haas, totals.wideChange, totals.rev }, &shifts,
                       nullptr);

        EXPECT_NEAR (sum (totals.eqDb), 3.0f, 1.0e-5f) << "shift " << shift;
        EXPECT_NEAR (sum (totals.compTargetDb), 2.0f, 1.0e-5f) << "shift " << shift;
        EXPECT_NEAR (sum (totals.haas), 0.3f, 1.0e-5f) << "shift " << shift;
        EXPECT_NEAR (sum (totals.wideChange), 0.5f, 1.0e-5f) << "shift " << shift;
        EXPECT_NEAR (sum (totals.rev), 0.2f, 1.0e-5f) << "shift " << shift;
        EXPECT_EQ (sum (totals.qChange) + sum (totals.tran) + sum (totals.sat) + sum (totals.fill), 0.0f);
    }
}
