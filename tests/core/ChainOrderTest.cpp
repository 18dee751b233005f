#include "core/ChainOrder.h"

#include <gtest/gtest.h>

TEST (ChainOrder, AcceptsOnlyPermutations)
{
    ChainOrder order;
    EXPECT_TRUE (order.set (defaultChainOrder()));
    EXPECT_EQ (order.get(), (ChainOrderList{ 0, 1, 2, 8, 3, 4, 7, 9, 5, 6, 10, 11, 12 }));

    const ChainOrderList reversed{ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    EXPECT_TRUE (order.set (reversed));
    EXPECT_EQ (order.get(), reversed);

    const ChainOrderList bad[] = { { 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
                                   { -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
                                   { 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } };
    for (const auto& b : bad)
    {
        EXPECT_FALSE (order.set (b));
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
