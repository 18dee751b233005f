/*
 * Tests the pending-edit store. It keeps a table of float values indexed by kind and band, and one
 * dirty bitmask per kind in which bit b marks band b as pending. setPending writes the value and
 * sets the bit. readPending copies the value out only while the bit is set, and clear, clearBand
 * and clearAll drop bits. Requests with a kind or band out of range leave every mask untouched,
 * and a separate counter records state restores.
 */
#include "bproc/BprocPendingEdits.h"

#include <gtest/gtest.h>

#include <memory>

TEST (BprocPendingEdits, StartsEmpty)
{
    auto edits = std::make_unique<BprocPendingEdits>();
    for (int k = 0; k < BprocPendingEdits::numKinds; ++k)
    {
        // A fresh store has every mask empty and every value zero.
        EXPECT_EQ (edits->getDirtyMask (k), 0u);
        for (int b = 0; b < BprocPendingEdits::numBands; ++b)
            EXPECT_EQ (edits->getValue (k, b), 0.0f);
    }
    EXPECT_EQ (edits->getStateRestoreCount(), 0);
    // Twelve kinds, with Wide at index 6 and Sat last at 11; these pin the enum order that integer
    // kind indices depend on.
    EXPECT_EQ ((int) BprocPendingEdits::numKinds, 12);
    EXPECT_EQ ((int) BprocKind::Sat, 11);
    EXPECT_EQ ((int) BprocKind::Wide, 6);
}

TEST (BprocPendingEdits, EachKindAndBandHasItsOwnBit)
{
    BprocPendingEdits edits;
    edits.setPending ((int) BprocKind::Haas, 0, -0.5f);
    edits.setPending ((int) BprocKind::Haas, 20, 0.25f);
    edits.setPending ((int) BprocKind::Eq, 20, 6.0f);

    // Bands 0 and 20 of one kind give bits 0 and 20, and another kind's band 20 lands in its own
    // mask.
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Haas), (1u << 0) | (1u << 20));
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Eq), 1u << 20);
    EXPECT_TRUE (edits.isPending ((int) BprocKind::Haas, 0));
    EXPECT_FALSE (edits.isPending ((int) BprocKind::Haas, 1));
    EXPECT_FALSE (edits.isPending ((int) BprocKind::EqMid, 20));

    float v = 0.0f;
    EXPECT_TRUE (edits.readPending ((int) BprocKind::Haas, 20, v));
    EXPECT_EQ (v, 0.25f);
    // A band that is not pending returns false and leaves v as it was, still 0.25.
    EXPECT_FALSE (edits.readPending ((int) BprocKind::Sat, 20, v));
    EXPECT_EQ (v, 0.25f);

    // A newer value for a pending band replaces the old one, the bit stays.
    edits.setPending ((int) BprocKind::Haas, 20, -1.0f);
    EXPECT_EQ (edits.getValue ((int) BprocKind::Haas, 20), -1.0f);

    // clear drops one kind's band only; clearBand drops that band across every kind, as the two Eq
    // and Haas checks show.
    edits.clear ((int) BprocKind::Haas, 0);
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Haas), 1u << 20);
    EXPECT_TRUE (edits.isPending ((int) BprocKind::Eq, 20));

    edits.clearBand (20);
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Haas), 0u);
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Eq), 0u);
}

TEST (BprocPendingEdits, ClearAllAndOutOfRangeRequests)
{
    BprocPendingEdits edits;
    for (int k = 0; k < BprocPendingEdits::numKinds; ++k)
        for (int b = 0; b < BprocPendingEdits::numBands; ++b)
            edits.setPending (k, b, (float) (k * 100 + b));

    for (int k = 0; k < BprocPendingEdits::numKinds; ++k)
        EXPECT_EQ (edits.getDirtyMask (k), (1u << 21) - 1u) << k;
    // Values are k * 100 + b, so kind 10, band 7 holds 1007.
    EXPECT_EQ (edits.getValue ((int) BprocKind::Rev, 7), 1007.0f);

    // Kinds -1 and 12 and bands 21 and -1 lie outside the table and must set no bit.
    edits.setPending (-1, 0, 1.0f);
    edits.setPending (12, 0, 1.0f);
    edits.setPending (0, 21, 1.0f);
    edits.setPending (0, -1, 1.0f);
    EXPECT_FALSE (edits.isPending (0, 21));
    EXPECT_FALSE (edits.isPending (12, 0));
    EXPECT_EQ (edits.getDirtyMask (12), 0u);
    EXPECT_EQ (edits.getDirtyMask ((int) BprocKind::Eq), (1u << 21) - 1u); // no stray bit 21
    // An out-of-range clear is only exercised here; its effect is not checked.
    edits.clear (3, 40);

    edits.clearAll();
    for (int k = 0; k < BprocPendingEdits::numKinds; ++k)
        EXPECT_EQ (edits.getDirtyMask (k), 0u);

    // The restore counter goes up by one per call.
    edits.noteStateRestored();
    edits.noteStateRestored();
    EXPECT_EQ (edits.getStateRestoreCount(), 2);
}
