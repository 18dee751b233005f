/*
 * Pins down two shared value types. MonitorMode holds one of four numbered listening modes, starts
 * at STEREO, and is loaded and stored like an atomic. UiBandSnapshot is a plain struct of eleven
 * 21-float band arrays that copies by value and starts zeroed.
 */
#include "bproc/UiBandSnapshot.h"
#include "core/MonitorMode.h"

#include <gtest/gtest.h>

TEST (MonitorMode, StartsAtStereoAndHoldsTheFourModes)
{
    MonitorMode mode;
    EXPECT_EQ (mode.load(), MonitorMode::STEREO);
    // The numbers 0 to 3 are pinned as well as the names, since the mode is also read back as an
    // int.
    EXPECT_EQ (MonitorMode::STEREO, 0);
    EXPECT_EQ (MonitorMode::MID, 1);
    EXPECT_EQ (MonitorMode::SIDE, 2);
    EXPECT_EQ (MonitorMode::SWAP, 3);

    mode = MonitorMode::SWAP;
    EXPECT_EQ (mode.load(), 3);
    mode.store (MonitorMode::SIDE);
    EXPECT_EQ ((int) mode, 2);
}

TEST (UiBandSnapshot, ElevenZeroedBandArrays)
{
    // Checked at compile time: any added field or padding changes the size.
    static_assert (sizeof (UiBandSnapshot) == 11 * 21 * sizeof (float), "eleven arrays of 21 floats, nothing else");

    UiBandSnapshot snap;
    snap.fill[20] = 0.5f;
    UiBandSnapshot copy = snap;
    EXPECT_EQ (copy.fill[20], 0.5f);

    const UiBandSnapshot zero;
    for (const auto* field : { &zero.eqDb, &zero.compGainDb, &zero.compTargetDb, &zero.haas, &zero.haasDelayLMs,
                               &zero.haasDelayRMs, &zero.wideDelta, &zero.rev, &zero.tran, &zero.sat, &zero.fill })
        for (float v : *field)
            EXPECT_EQ (v, 0.0f);
}
