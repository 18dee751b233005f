/*
 * Checks how a BandSet's entries are placed on the 21-band grid. Each entry lands on the band
 * nearest its frequency in log frequency, and its value is scaled by the amount and summed per
 * band. Each kind keeps its own limits. Haas entries also feed an accumulator of level-weighted
 * delays, whose means fall back to 10 / 20 ms on a band with no weight. addPlacedBandSet runs
 * every kind at once and adds into existing totals.
 */
#include "bproc/BandSetPlacement.h"

#include <gtest/gtest.h>

namespace
{
// Every band other than `band` holds `rest`.
void expectOnlyBand (const BandMap& map, size_t band, float value, float rest, const char* label)
{
    // Checks all bands, not just the expected one, so a value that leaks onto a neighbour fails
    // with that band's number in the message.
    for (size_t b = 0; b < map.size(); ++b)
        EXPECT_NEAR (map[b], b == band ? value : rest, 1.0e-6f) << label << ", band " << b;
}
} // namespace

TEST (BandSetPlacement, EntriesLandOnTheNearestBandInLogFrequency)
{
    // One comp entry of value 2 per case. The ends of the grid catch anything beyond it, so 0 Hz
    // and -50 Hz go to band 0 and 30 kHz goes to band 20.
    struct Case
    {
        float freq;
        size_t band;
    };
    // 3900 Hz is nearer 4671 than 3248 on a log scale although nearer 3248 in hertz.
    const Case cases[] = { { 1000.0f, 11 }, { 3900.0f, 15 },  { 3800.0f, 14 }, { 0.0f, 0 },
                           { -50.0f, 0 },   { 30000.0f, 20 }, { 2257.0f, 13 }, { 13905.0f, 19 } };

    for (const auto& c : cases)
    {
        BandSet set;
        set.comp.push_back ({ c.freq, 2.0f });
        BandMap map;
        // Amount 1 leaves the value 2 unscaled, so only the choice of band is under test.
        mapBandSetComp (set, 1.0f, map);
        expectOnlyBand (map, c.band, 2.0f, 0.0f, ("freq " + std::to_string (c.freq)).c_str());
    }
}

TEST (BandSetPlacement, EqEntryAddsScaledGainAndQChangeOnItsBandOnly)
{
    BandSet set;
    set.eq.push_back ({ 1000.0f, 4.0f, 0.6f });

    BandMap gain, q;
    // Amount 0.5 halves both fields of the one entry: gain 4 becomes 2 dB and q 0.6 becomes a
    // change of 0.3, both on band 11 (1091 Hz).
    mapBandSetEqGain (set, 0.5f, gain);
    mapBandSetEqQ (set, 0.5f, q);
    expectOnlyBand (gain, 11, 2.0f, 0.0f, "gain");
    expectOnlyBand (q, 11, 0.3f, 0.0f, "q change");

    // Two entries on one band add up, without a limit.
    set.eq.push_back ({ 1100.0f, 30.0f, 0.0f });
    // 1100 Hz also lands on band 11, so at amount 1 the gains add to 4 + 30 = 34 dB with no clamp.
    mapBandSetEqGain (set, 1.0f, gain);
    expectOnlyBand (gain, 11, 34.0f, 0.0f, "summed gain");
}

TEST (BandSetPlacement, SummedKindsAreClampedAndWidthTakesTheLastEntry)
{
    using MapFn = void (*) (const BandSet&, float, BandMap&) noexcept;
    struct Case
    {
        const char* label;
        std::vector<BandSetValueEntry> BandSet::*list;
        MapFn map;
        float first, second, expected, rest;
    };
    // Two entries on band 5 (123 Hz) at amount 1.
    const Case cases[] = {
        { "wide: the last entry wins", &BandSet::wide, mapBandSetWide, 0.4f, 0.2f, 1.2f, 1.0f },
        { "wide: factor at most 3", &BandSet::wide, mapBandSetWide, 0.0f, 5.0f, 3.0f, 1.0f },
        { "wide: factor at least 0", &BandSet::wide, mapBandSetWide, 0.0f, -2.0f, 0.0f, 1.0f },
        { "rev: clamped to 1", &BandSet::rev, mapBandSetRev, 0.7f, 0.7f, 1.0f, 0.0f },
        { "rev: not below 0", &BandSet::rev, mapBandSetRev, -0.7f, 0.2f, 0.0f, 0.0f },
        { "tran: clamped to -1", &BandSet::tran, mapBandSetTran, -0.7f, -0.7f, -1.0f, 0.0f },
        { "sat: clamped to 1", &BandSet::sat, mapBandSetSat, 0.6f, 0.6f, 1.0f, 0.0f },
        { "fill: clamped to 1", &BandSet::fill, mapBandSetFill, 0.6f, 0.6f, 1.0f, 0.0f },
        { "comp: unlimited", &BandSet::comp, mapBandSetComp, 20.0f, 20.0f, 40.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        BandSet set;
        (set.*c.list).push_back ({ 123.0f, c.first });
        (set.*c.list).push_back ({ 120.0f, c.second });
        BandMap map;
        c.map (set, 1.0f, map);
        // Width is a factor around 1, so untouched bands read 1 and the last entry's 0.2 gives 1.2
        // rather than a sum. A 5 would give 6 and is clamped to 3, and -2 would give -1 and is
        // clamped to 0. The summed kinds add before clamping: 0.7 + 0.7 = 1.4 becomes 1.
        expectOnlyBand (map, 5, c.expected, c.rest, c.label);
    }

    BandSet haas;
    // Two Haas levels of 0.7 sum to 1.4, which the map clamps to 1; only the levels are checked
    // here, not the delays.
    haas.haas.push_back ({ 123.0f, 0.7f, 10.0f, 20.0f });
    haas.haas.push_back ({ 123.0f, 0.7f, 10.0f, 20.0f });
    BandMap map;
    mapBandSetHaas (haas, 1.0f, map);
    expectOnlyBand (map, 5, 1.0f, 0.0f, "haas: clamped to 1");
}

TEST (BandSetPlacement, HaasDelaysAreWeightedMeansMirroredForNegativeLevels)
{
    BandSet set;
    set.haas.push_back ({ 527.0f, -0.6f, 5.0f, 25.0f });

    HaasDelayAccumulator delays;
    // A negative level swaps the sides and weighs by its size. The left sum takes delayR x 0.6 =
    // 15 and the right sum takes delayL x 0.6 = 3, so dividing by the weight 0.6 gives back 25 and
    // 5 ms.
    mapBandSetHaasDelays (set, 1.0f, delays);
    EXPECT_NEAR (delays.leftSums[9], 25.0f * 0.6f, 1.0e-5f);
    EXPECT_NEAR (delays.rightSums[9], 5.0f * 0.6f, 1.0e-5f);
    EXPECT_NEAR (meanHaasDelayL (delays, 9, -0.6f), 25.0f, 1.0e-4f);
    EXPECT_NEAR (meanHaasDelayR (delays, 9, -0.6f), 5.0f, 1.0e-4f);

    // A second contribution of twice the size pulls the mean two thirds of the way to its delays.
    accumulateHaasDelay (delays, 9, 1.2f, 8.0f, 14.0f);
    // With weights 0.6 and 1.2, the left mean is (15 + 9.6) / 1.8, about 13.67 ms.
    EXPECT_NEAR (meanHaasDelayL (delays, 9, 0.6f), (25.0f * 0.6f + 8.0f * 1.2f) / 1.8f, 1.0e-4f);
    EXPECT_NEAR (meanHaasDelayR (delays, 9, 0.6f), (5.0f * 0.6f + 14.0f * 1.2f) / 1.8f, 1.0e-4f);

    // A band nobody asked for: 10 / 20 ms, mirrored when its amount is negative.
    EXPECT_FLOAT_EQ (meanHaasDelayL (delays, 3, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ (meanHaasDelayR (delays, 3, 0.0f), 20.0f);
    EXPECT_FLOAT_EQ (meanHaasDelayL (delays, 3, -0.2f), 20.0f);
    EXPECT_FLOAT_EQ (meanHaasDelayR (delays, 3, -0.2f), 10.0f);
}

TEST (BandSetPlacement, AmountZeroPlacesNothing)
{
    BandSet set;
    set.eq.push_back ({ 1000.0f, 4.0f, 0.6f });
    set.haas.push_back ({ 500.0f, 0.5f, 10.0f, 20.0f });
    set.wide.push_back ({ 4000.0f, 0.5f });
    set.rev.push_back ({ 4000.0f, 0.5f });

    BandContributions totals;
    HaasDelayAccumulator delays;
    // With amount 0 every scaled value is 0, and a width factor of 1 is stored as a change of 0.
    // So nothing in the totals or the delay weights moves.
    addPlacedBandSet (set, 0.0f, BandSetOutputs::all (totals, delays));

    for (size_t b = 0; b < 21; ++b)
    {
        EXPECT_EQ (totals.eqDb[b], 0.0f);
        EXPECT_EQ (totals.qChange[b], 0.0f);
        EXPECT_EQ (totals.wideChange[b], 0.0f) << "a width factor of 1 changes nothing";
        EXPECT_EQ (totals.haas[b], 0.0f);
        EXPECT_EQ (totals.rev[b], 0.0f);
        EXPECT_EQ (delays.weights[b], 0.0f);
    }
}

TEST (BandSetPlacement, PlacedSetAddsEveryKindToTheTotals)
{
    BandSet set;
    set.eq.push_back ({ 60.0f, 2.0f, 0.4f });
    set.comp.push_back ({ 86.0f, 3.0f });
    set.haas.push_back ({ 123.0f, 0.4f, 6.0f, 12.0f });
    set.wide.push_back ({ 177.0f, 0.6f });
    set.rev.push_back ({ 255.0f, 0.2f });
    set.tran.push_back ({ 367.0f, -0.4f });
    set.sat.push_back ({ 527.0f, 0.3f });
    set.fill.push_back ({ 759.0f, -0.2f });

    BandContributions totals;
    // Set beforehand so the check can tell adding from overwriting: 1 + 2 x 0.5 must give 2.
    totals.eqDb[3] = 1.0f; // added to, not overwritten
    HaasDelayAccumulator delays;
    // Each kind sits on its own band, 3 through 10, so each total below is its value times 0.5.
    // The width 0.6 becomes a change of 0.3, not a factor.
    addPlacedBandSet (set, 0.5f, BandSetOutputs::all (totals, delays));

    EXPECT_FLOAT_EQ (totals.eqDb[3], 2.0f);
    EXPECT_FLOAT_EQ (totals.qChange[3], 0.2f);
    EXPECT_FLOAT_EQ (totals.compTargetDb[4], 1.5f);
    EXPECT_FLOAT_EQ (totals.haas[5], 0.2f);
    EXPECT_FLOAT_EQ (totals.wideChange[6], 0.3f);
    EXPECT_FLOAT_EQ (totals.rev[7], 0.1f);
    EXPECT_FLOAT_EQ (totals.tran[8], -0.2f);
    EXPECT_FLOAT_EQ (totals.sat[9], 0.15f);
    EXPECT_FLOAT_EQ (totals.fill[10], -0.1f);
    // A single Haas contribution is its own weighted mean, so the entry's 6 / 12 ms come back
    // unchanged.
    EXPECT_FLOAT_EQ (meanHaasDelayL (delays, 5, 0.2f), 6.0f);
    EXPECT_FLOAT_EQ (meanHaasDelayR (delays, 5, 0.2f), 12.0f);
}
