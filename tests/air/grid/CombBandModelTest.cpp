#include "air/grid/CombBandModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// A segment whose block folds are set directly: block j holds (length_j / P) c_j periods of one
// shape, so the grid waveform of every block is known.
struct SegmentFixture
{
    static constexpr int period = 16, lo = 2, hi = 5;
    std::vector<double> shape, blockFolds, groupFolds, energies, control;
    std::vector<int> lengths;
    CombSegmentView view;
    GridSinCosTable table{ period };

    // Harmonics 2, 3 and 5; nothing at 4.
    static double shapeAt (int t)
    {
        const double x = 2.0 * M_PI * t / period;
        return std::cos (2 * x) + 0.5 * std::sin (3 * x) + 0.25 * std::cos (5 * x + 1.0);
    }

    SegmentFixture (const std::vector<double>& strengths, const std::vector<int>& periodsPerBlock, double bandEnergy)
    {
        const int blocks = (int) strengths.size();
        for (int t = 0; t < period; ++t)
            shape.push_back (shapeAt (t));
        for (int j = 0; j < blocks; ++j)
        {
            lengths.push_back (periodsPerBlock[(size_t) j] * period);
            for (int t = 0; t < period; ++t)
                blockFolds.push_back (periodsPerBlock[(size_t) j] * strengths[(size_t) j] * shape[(size_t) t]);
        }
        energies.assign ((size_t) blocks, bandEnergy);
        // A faint control keeps the noise edge just above the rounding noise of the Gram matrix.
        control.assign ((size_t) period / 2, 1e-3);

        view.period = period;
        view.blockCount = blocks;
        view.blocksPerGroup = 4;
        view.groupCount = (blocks + 3) / 4;
        groupFolds.assign ((size_t) view.groupCount * period, 0.0);
        for (int j = 0; j < blocks; ++j)
            for (int t = 0; t < period; ++t)
                groupFolds[(size_t) ((j / 4) * period + t)] += blockFolds[(size_t) (j * period + t)];
        view.blockFolds = blockFolds.data();
        view.groupFolds = groupFolds.data();
        view.blockLengths = lengths.data();
    }

    CombBandModel build() const { return buildCombBandModel (view, lo, hi, energies.data(), control.data(), table); }

    // Block j's modelled period, before the harmonic gains: sum of a_m q_m.
    std::vector<double> modelledPeriod (const CombBandModel& model, int j) const
    {
        std::vector<double> w ((size_t) period, 0.0);
        const auto& list = model.components[(size_t) view.classOfBlock (j)];
        for (size_t m = 0; m < list.size(); ++m)
            for (int t = 0; t < period; ++t)
                w[(size_t) t] += model.amplitudes[(size_t) j][m] * list[m].q[(size_t) t];
        return w;
    }

    // Block j's modelled energy: (length / P) sum a_m^2 E_m.
    double modelledEnergy (const CombBandModel& model, int j) const
    {
        const auto& list = model.components[(size_t) view.classOfBlock (j)];
        double sum = 0.0;
        for (size_t m = 0; m < list.size(); ++m)
            sum += model.amplitudes[(size_t) j][m] * model.amplitudes[(size_t) j][m] * list[m].energy;
        return (double) lengths[(size_t) j] / period * sum;
    }
};

double worstDifference (const std::vector<double>& a, const std::vector<double>& b, double scale)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - scale * b[i]));
    return worst;
}
} // namespace

TEST (CombBandModel, ComponentLimitFromTrainingGroups)
{
    struct Case
    {
        int groups, components;
    } cases[] = { { 2, 1 }, { 7, 1 }, { 8, 2 }, { 12, 3 }, { 15, 3 }, { 31, 7 }, { 32, 8 }, { 150, 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (combComponentLimit (c.groups), c.components) << c.groups;
}

TEST (CombBandModel, LeadingEigenvectorsOfAKnownMatrix)
{
    // M = U diag(values) U^T with a random orthonormal U.
    constexpr int size = 6;
    const double values[size] = { 100.0, 30.0, 9.0, 2.7, 0.81, 0.243 };
    std::mt19937 random (7);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> u;
    while ((int) u.size() < size)
    {
        std::vector<double> v (size);
        for (auto& x : v)
            x = normal (random);
        for (const auto& e : u)
        {
            double along = 0.0;
            for (int r = 0; r < size; ++r)
                along += v[(size_t) r] * e[(size_t) r];
            for (int r = 0; r < size; ++r)
                v[(size_t) r] -= along * e[(size_t) r];
        }
        double norm = 0.0;
        for (const double x : v)
            norm += x * x;
        for (auto& x : v)
            x /= std::sqrt (norm);
        u.push_back (v);
    }
    std::vector<double> matrix ((size_t) size * size, 0.0);
    for (int i = 0; i < size; ++i)
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                matrix[(size_t) (r * size + c)] += values[i] * u[(size_t) i][(size_t) r] * u[(size_t) i][(size_t) c];

    const auto pairs = leadingEigenvectors (matrix, size, 8);
    ASSERT_EQ (pairs.size(), (size_t) size); // min(V, K)
    for (int i = 0; i < size; ++i)
    {
        EXPECT_NEAR (pairs[(size_t) i].value / values[i], 1.0, 1e-9) << i;
        double along = 0.0;
        for (int r = 0; r < size; ++r)
            along += pairs[(size_t) i].vector[(size_t) r] * u[(size_t) i][(size_t) r];
        EXPECT_NEAR (std::abs (along), 1.0, 1e-9) << i;
    }

    // The search stops after the first pair not above the edge, and keeps it.
    EXPECT_EQ (leadingEigenvectors (matrix, size, 8, 9.0).size(), 3u);
    EXPECT_EQ (leadingEigenvectors (matrix, size, 2).size(), 2u);
    // A vanishing product ends it at once.
    EXPECT_TRUE (leadingEigenvectors (std::vector<double> (16, 0.0), 4, 3).empty());
}

TEST (CombBandModel, ComponentsStopAtTheFirstEigenvalueNotAboveTheNoiseEdge)
{
    std::vector<EigenPair> pairs;
    for (const double v : { 5.0, 3.0, 2.0, 1.0 })
        pairs.push_back ({ {}, v });
    struct Case
    {
        double edge;
        int kept;
    } cases[] = { { 0.5, 4 }, { 1.0, 3 }, { 2.0, 2 }, { 2.5, 2 }, { 5.0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (countComponentsAboveNoise (pairs, c.edge), c.kept) << c.edge;
}

TEST (CombBandModel, GateAndCapOfOneBlock)
{
    // Two orthogonal components of energies 2 and 1 over 4 periods; S2 = a0^2 2 + a1^2.
    std::vector<CombComponent> list (2);
    list[0].energy = 2.0;
    list[1].energy = 1.0;
    constexpr double periods = 4.0, roomy = 1e9;
    struct Case
    {
        const char* label;
        std::vector<double> amplitudes, ownDots;
        double bandEnergy;
        std::vector<double> expected;
    } cases[] = {
        { "uncorrelated", { 1.0, 0.5 }, { 0.0, 0.0 }, roomy, { 0.0, 0.0 } },
        { "anti-correlated", { 1.0, 0.5 }, { -3.0, -1.0 }, roomy, { 0.0, 0.0 } },
        // S1 = 4.5 = periods S2 / 2: gamma exactly 1.
        { "half agreement", { 1.0, 0.5 }, { 4.5, 0.0 }, roomy, { 1.0, 0.5 } },
        { "full agreement", { 1.0, 0.5 }, { 8.0, 1.0 }, roomy, { 1.0, 0.5 } },
        { "quarter agreement", { 1.0, 0.5 }, { 2.25, 0.0 }, roomy, { 0.5, 0.25 } },
        // a0 is held at 0 before the gate: S1 = 0.5 x 2, S2 = 0.25, gamma 1.
        { "negative leading amplitude", { -1.0, 0.5 }, { -10.0, 2.0 }, roomy, { 0.0, 0.5 } },
        // Modelled 4 x 2.25 = 9 against a cap of 3: scaled by sqrt(1/3).
        { "energy cap", { 1.0, 0.5 }, { 8.0, 1.0 }, 10.0, { std::sqrt (1.0 / 3.0), 0.5 * std::sqrt (1.0 / 3.0) } },
        { "silent band", { 1.0, 0.5 }, { 8.0, 1.0 }, 0.0, { 0.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        auto a = c.amplitudes;
        gateBlockAmplitudes (a, list, c.ownDots, periods, c.bandEnergy);
        for (size_t m = 0; m < a.size(); ++m)
            EXPECT_NEAR (a[m], c.expected[m], 1e-12) << c.label << " component " << m;
    }
}

TEST (CombBandModel, BlocksFollowTheirNeighboursAndTheEndsHaveOne)
{
    // 20 blocks of 4 periods at strength 1, except: block 0 of 2 periods at 4, block 1 at 2,
    // block 18 at 3 and block 19 of 2 periods at 1.
    std::vector<double> strengths (20, 1.0);
    strengths[0] = 4.0;
    strengths[1] = 2.0;
    strengths[18] = 3.0;
    std::vector<int> periods (20, 4);
    periods[0] = periods[19] = 2;
    const SegmentFixture f (strengths, periods, 1e9);
    const auto model = f.build();
    ASSERT_TRUE (model.valid);
    for (const auto& list : model.components)
        ASSERT_FALSE (list.empty());

    struct Case
    {
        int block;
        double strength;
    } cases[] = {
        // Block 1 alone, counted over its own 4 periods; block 0 agrees with it more than fully.
        { 0, 2.0 },
        { 10, 1.0 }, // the mean of blocks 9 and 11
        { 17, 2.0 }, // (1 + 3) / 2, which block 17 meets exactly halfway: gamma 1
        // Block 18 alone gives 3; block 19's own fold agrees with a third of it:
        // gamma = 2 x (3 x 2) / (2 x 9) = 2/3.
        { 19, 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_LT (worstDifference (f.modelledPeriod (model, c.block), f.shape, c.strength), 1e-9) << c.block;

    ASSERT_EQ (model.harmonicGains.size(), 4u);
    for (const double g : model.harmonicGains)
    {
        EXPECT_GE (g, 0.0);
        EXPECT_LE (g, 1.0);
    }
    EXPECT_GT (model.harmonicGains[0], 0.9);
}

TEST (CombBandModel, ModelledEnergyStaysWithinThirtyPercentOfTheBand)
{
    // Strong, uneven blocks against a band energy that the model would exceed almost everywhere.
    std::vector<double> strengths;
    for (int j = 0; j < 24; ++j)
        strengths.push_back (1.0 + 0.5 * std::sin (0.7 * j));
    const SegmentFixture f (strengths, std::vector<int> (24, 4), 2.0);
    const auto model = f.build();
    ASSERT_TRUE (model.valid);
    int capped = 0;
    for (int j = 0; j < 24; ++j)
    {
        const double energy = f.modelledEnergy (model, j);
        EXPECT_LE (energy, 0.3 * 2.0 * (1.0 + 1e-12)) << j;
        capped += std::abs (energy - 0.6) < 1e-9 ? 1 : 0;
    }
    EXPECT_GT (capped, 20);
}

TEST (CombBandModel, BlocksThatDisagreeWithTheirNeighboursGetNothing)
{
    // Strengths alternate +1, -0.5: each group still sums to one shape, but every block's own fold
    // points against its neighbours' (or its neighbours' estimate is negative and held at 0). All
    // amplitudes are 0, so every harmonic has den = 0, gain 0, and no synthesis waveform.
    std::vector<double> strengths;
    for (int j = 0; j < 20; ++j)
        strengths.push_back (j % 2 == 0 ? 1.0 : -0.5);
    const SegmentFixture f (strengths, std::vector<int> (20, 4), 1e9);
    const auto model = f.build();
    ASSERT_TRUE (model.valid);
    ASSERT_FALSE (model.components[0].empty());
    for (const auto& block : model.amplitudes)
        for (const double a : block)
            EXPECT_EQ (a, 0.0);
    for (const double g : model.harmonicGains)
        EXPECT_EQ (g, 0.0);
    for (const auto& list : model.components)
        for (const auto& component : list)
        {
            EXPECT_GT (component.energy, 0.0);
            for (const double y : component.ysyn)
                EXPECT_EQ (y, 0.0);
        }
}

TEST (CombBandModel, SilenceOrTooFewGroupsLeaveNoModel)
{
    const SegmentFixture silent (std::vector<double> (20, 0.0), std::vector<int> (20, 4), 0.0);
    EXPECT_FALSE (silent.build().valid);

    // 5 groups: class c trains on the groups of the other classes, which are too few only when
    // the band has just one group with energy.
    auto f = SegmentFixture (std::vector<double> (20, 1.0), std::vector<int> (20, 4), 1e9);
    for (int j = 4; j < 20; ++j)
        f.energies[(size_t) j] = 0.0;
    const auto model = f.build();
    ASSERT_TRUE (model.valid);
    for (const auto& list : model.components)
        EXPECT_TRUE (list.empty());
}
