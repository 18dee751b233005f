#include "panels/processors/CrushGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// What the CRUSH page computes from the module's constants: the table lookups, the band gains,
// the FET stage's shape and the quiet-signal response.

TEST (CrushTables, LookupInterpolatesLinearlyOrGeometricallyAtClampedPercentages)
{
    // HIMID's drive gain (geometric) and drive output (linear) tables.
    const std::array<double, 5> gain{ 2.051697054, 4.484585785, 6.630203931, 11.91883239, 28.72724321 };
    const std::array<double, 5> output{ 0.06894214408, 0.2442143463, 0.2781462152, 0.303898829, 0.3574557498 };
    struct Case
    {
        double percent, geometric, linear;
    };
    for (const auto& c :
         { Case{ 0.0, gain[0], output[0] }, Case{ 37.5, std::sqrt (gain[1] * gain[2]), (output[1] + output[2]) / 2.0 },
           Case{ 50.0, gain[2], output[2] }, Case{ 100.0, gain[4], output[4] }, Case{ -20.0, gain[0], output[0] },
           Case{ 250.0, gain[4], output[4] }, Case{ std::numeric_limits<double>::quiet_NaN(), gain[0], output[0] } })
    {
        EXPECT_NEAR (crushTableLookup (gain, c.percent, true), c.geometric, 1.0e-9) << c.percent;
        EXPECT_NEAR (crushTableLookup (output, c.percent, false), c.linear, 1.0e-12) << c.percent;
    }
}

TEST (CrushTables, BandGainsAtTheMiddleSettingsAreTheTablesMiddleEntries)
{
    const auto himid = crushBandGains (0, 50.0, 50.0);
    EXPECT_NEAR (himid.pre, 6.630203931, 1.0e-9);
    EXPECT_NEAR (himid.post, 0.2781462152, 1.0e-12);
    const auto high = crushBandGains (1, 50.0, 50.0);
    EXPECT_NEAR (high.pre, 2.750848342, 1.0e-9);
    EXPECT_NEAR (high.post, 0.4996118092, 1.0e-12);

    // The module runs on the same gains.
    Crusher crusher;
    CrushSettings settings;
    settings.hiMidDrive = 50.0f;
    settings.hiMidLevel = 50.0f;
    crusher.setParams (settings);
    EXPECT_DOUBLE_EQ (crusher.getDriveTarget (0), himid.pre);
    EXPECT_DOUBLE_EQ (crusher.getLevelTarget (0), himid.post);
}

TEST (CrushShape, TanhAboveZeroAndALowerSofterKneeBelow)
{
    EXPECT_NEAR (crushFetShape (0, -std::numeric_limits<double>::infinity()), -0.5566632452719362, 1.0e-15);
    EXPECT_NEAR (crushFetShape (1, -1.0e6), -0.5566632452719362, 1.0e-12);
    EXPECT_DOUBLE_EQ (crushFetShape (0, 1.0e6), 1.0);
    EXPECT_DOUBLE_EQ (crushFetShape (0, 0.5), std::tanh (0.5));
    // Slopes at 0: 1 above, the negative slope below.
    EXPECT_NEAR (crushFetShape (0, 1.0e-6) / 1.0e-6, 1.0, 1.0e-6);
    EXPECT_NEAR (crushFetShape (0, -1.0e-6) / -1.0e-6, 0.6171491949, 1.0e-6);
}

TEST (CrushResponse, FlatWithBothBandsOffAndShapedByABandThatIsOn)
{
    CrushSettings settings;
    settings.enabled = true;
    settings.hiMidOn = settings.highOn = false;
    for (const double hz : { 20.0, 100.0, 1000.0, 5000.0, 15000.0, 20000.0 })
        EXPECT_NEAR (crushStageResponseDb (settings, hz), 0.0, 1.0e-6) << hz;

    // HIMID's filters pass nothing at the bottom: its response leaves 0 dB only higher up, and
    // whether CRUSH is enabled does not enter.
    settings.hiMidOn = true;
    settings.hiMidDrive = settings.hiMidLevel = 50.0f;
    EXPECT_NEAR (crushStageResponseDb (settings, 20.0), 0.0, 0.25);
    double largest = 0.0;
    for (double hz = 500.0; hz < 5000.0; hz *= 1.1)
        largest = std::max (largest, std::abs (crushStageResponseDb (settings, hz)));
    EXPECT_GT (largest, 1.0);
    settings.enabled = false;
    EXPECT_DOUBLE_EQ (crushStageResponseDb (settings, 1200.0),
                      crushStageResponseDb ({ true, true, false, false, 50.0f, 50.0f, 75.0f, 25.0f }, 1200.0));
}
