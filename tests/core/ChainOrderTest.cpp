/*
 * Checks that ChainOrder holds only whole permutations of the thirteen module indices 0 to 12,
 * that the index lookups for labels and enable parameter ids return empty text outside that range,
 * and that a reader racing a writer sees one of the orders written and never a blend of two. A
 * rejected set returns false and keeps the previous order, so get always returns the last order
 * that was accepted.
 */
#include "core/ChainOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (ChainOrder, AcceptsOnlyPermutations)
{
    ChainOrder order;
    EXPECT_TRUE (order.set (defaultChainOrder()));
    EXPECT_EQ (order.get(), (ChainOrderList{ 0, 1, 2, 8, 3, 4, 7, 9, 5, 6, 10, 11, 12 }));

    const ChainOrderList reversed{ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    EXPECT_TRUE (order.set (reversed));
    EXPECT_EQ (order.get(), reversed);

    // Each list breaks the rule differently: the first repeats 11 and so lacks 12, the second
    // holds -1 below the range, the third holds 13 above it.
    const ChainOrderList bad[] = { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11 },
                                   { -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
                                   { 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } };
    for (const auto& b : bad)
    {
        EXPECT_FALSE (order.set (b));
        // After every rejection the order is still the reversed list from the last successful set.
        EXPECT_EQ (order.get(), reversed);
    }
}

TEST (ChainOrder, LabelsAndEnableIds)
{
    EXPECT_EQ (chainModuleLabel (0), "MATCH");
    EXPECT_EQ (chainModuleLabel (8), "M/S");
    EXPECT_EQ (chainModuleLabel (12), "SWEEP");
    EXPECT_EQ (chainModuleEnableParamId (3), "tgEnabled");
    EXPECT_EQ (chainModuleEnableParamId (9), "punchCompEnabled");
    for (int bad : { -1, 13 })
    {
        EXPECT_TRUE (chainModuleLabel (bad).isEmpty());
        EXPECT_TRUE (chainModuleEnableParamId (bad).isEmpty());
    }
}

// The editor replaces the order while the audio thread reads it once per block: every read
// must be one whole order, never a mix that would run a module twice.
TEST (ChainOrder, ConcurrentReadersOnlySeeWholeOrders)
{
    ChainOrder order;
    order.set (defaultChainOrder());
    const ChainOrderList reversed{ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };

    std::atomic<bool> done{ false };
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 20000; ++i)
                order.set ((i & 1) != 0 ? reversed : defaultChainOrder());
            done = true;
        });

    int reads = 0, mixed = 0;
    // Reading continues after the writer finishes until at least 1000 reads are made, so the check
    // cannot pass on too few samples.
    while (!done.load() || reads < 1000)
    {
        const auto seen = order.get();
        ++reads;
        // A read is mixed when it is not a permutation, or is one but matches neither of the two
        // orders the writer alternates between.
        if (!ChainOrder::isPermutation (seen) || (seen != reversed && seen != defaultChainOrder()))
            ++mixed;
    }
    writer.join();
    EXPECT_EQ (mixed, 0) << "of " << reads << " reads";
}

// ctest-labels: threaded
