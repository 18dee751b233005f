/*
 * Tests the rules for which parameter ids belong to a learn snapshot, and how the text of a saved
 * snapshot is read back into id-value pairs.
 */
#include "modules/learn/LearnSnapshotRules.h"

#include <gtest/gtest.h>

TEST (LearnSnapshotRules, Membership)
{
    // Membership is a case-sensitive prefix match that excludes exactly prefix + "Enabled". So
    // mbEnabledX and the bare prefix count as members, and an empty prefix matches nothing.
    const struct
    {
        const char* id;
        const char* prefix;
        bool member;
    } cases[] = {
        { "mbTarget0", "mb", true },
        { "mbXover3", "mb", true },
        { "mbEnabled", "mb", false },
        { "mbEnabledX", "mb", true },
        { "mb", "mb", true },
        { "msVerbTime", "ms", true },
        { "msPumpAttack", "ms", true },
        { "msEnabled", "ms", false },
        { "matchMs", "ms", false },
        { "Mbtarget0", "mb", false },
        { "glueThreshold", "mb", false },
        { "mbTarget0", "", false },
        { "Enabled", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isLearnSnapshotMember (c.id, c.prefix), c.member) << c.id << " / " << c.prefix;
}

// What a saved state's text gives back: values that are not finite (also after narrowing to
// float) are dropped, so RESET returns those parameters to their defaults.
TEST (LearnSnapshotRules, ReadingDropsValuesThatAreNotFinite)
{
    // A later duplicate overwrites an earlier one (mbRatio becomes 3), text with no number reads
    // 0, and "1=2" reads 1. Entries without "=" or with non-finite values, including 1e39, which
    // overflows float, are skipped. The NaN after mbLater=1 removes mbLater altogether rather than
    // keeping 1.
    const std::map<juce::String, float> expected{ { "mbAttack", 5.0f },
                                                  { "mbRatio", 3.0f },
                                                  { "mbText", 0.0f },
                                                  { "mbTwoEquals", 1.0f },
                                                  { "mbSmall", -12.123456f } };
    EXPECT_EQ (readLearnSnapshotText ("mbRatio=2;junk;mbAttack=5;mbRatio=3;mbText=abc;mbNan=nan;mbInf=-inf;"
                                      "mbHuge=1e39;mbTwoEquals=1=2;mbSmall=-12.123456;mbLater=1;mbLater=NaN;"),
               expected);
    EXPECT_TRUE (readLearnSnapshotText ("").empty());
    EXPECT_TRUE (readLearnSnapshotText (";;").empty());
}
