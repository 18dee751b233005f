#include "E2eSupport.h"

// The impulse comes out at the reported latency whichever stages that add latency are on:
// the compensator makes up for every stage that is off, in stereo and in mono.
namespace
{
using E2e::latencySwitches;

using Combination = unsigned int; // bit i: switch i on

std::string describe (Combination c)
{
    std::string text;
    for (size_t i = 0; i < latencySwitches.size(); ++i)
        if ((c >> i) & 1u)
            text += std::string (text.empty() ? "" : " ") + latencySwitches[i].id + "=" + latencySwitches[i].onText;
    return text.empty() ? "all off" : text;
}

std::vector<Combination> everyCombination()
{
    std::vector<Combination> all;
    for (Combination c = 0; c < (1u << latencySwitches.size()); ++c)
        all.push_back (c);
    return all;
}

// 32 of the 512: five switches run through every pattern and the other four follow as
// parities of them (a sixteenth fraction of resolution IV), so that any three
// switches still meet in all eight of their combinations.
std::vector<Combination> coveringCombinations()
{
    std::vector<Combination> fraction;
    for (Combination r = 0; r < 32; ++r)
    {
        const auto bit = [r] (int i) { return (r >> i) & 1u; };
        const Combination parities =
            (bit (1) ^ bit (2) ^ bit (3) ^ bit (4)) << 5 | (bit (0) ^ bit (2) ^ bit (3) ^ bit (4)) << 6
            | (bit (0) ^ bit (1) ^ bit (3) ^ bit (4)) << 7 | (bit (0) ^ bit (1) ^ bit (2) ^ bit (4)) << 8;
        fraction.push_back (r | parities);
    }
    return fraction;
}

struct CombinationCase
{
    double rate;
    const char* layout;
    bool every; // all 512, or the covering 32
};

void PrintTo (const CombinationCase& c, std::ostream* os) { *os << c.rate << " Hz " << c.layout; }

class StageCombinations : public ::testing::TestWithParam<CombinationCase>
{
};
} // namespace

TEST_P (StageCombinations, ImpulseComesOutAtTheReportedLatency)
{
    const auto c = GetParam();
    auto plugin = E2e::loadPlugin (E2e::layoutNamed (c.layout));
    ASSERT_NE (plugin, nullptr);

    std::array<OrvelHost::HostedPlugin::HostedParameter*, latencySwitches.size()> parameters{};
    for (size_t i = 0; i < latencySwitches.size(); ++i)
        ASSERT_NE (parameters[i] = E2e::findParameter (*plugin, latencySwitches[i].id), nullptr);

    // TRANS at ratio 1 with no transient boost is linear, so it leaves the impulse's shape.
    ASSERT_TRUE (E2e::setParameters (*plugin, { { "scCompUp", 0.0f }, { "scTransient", 0.0f } }));

    plugin->prepare (c.rate, 512);
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);

    // Each combination from a fresh preparation, so that one stage's fault cannot hide in
    // the next; hosts also send shorter blocks than they announced.
    constexpr int blockSizes[] = { 512, 480, 77 };
    constexpr int offset = 300;
    const auto combinations = c.every ? everyCombination() : coveringCombinations();
    std::vector<std::string> wrong;

    for (size_t n = 0; n < combinations.size(); ++n)
    {
        const auto combination = combinations[n];
        for (size_t i = 0; i < latencySwitches.size(); ++i)
            OrvelHost::HostedPlugin::setNormalisedValue (
                *parameters[i], ((combination >> i) & 1u) ? latencySwitches[i].on : latencySwitches[i].off);
        plugin->prepare (c.rate, 512, 0);

        const int block = blockSizes[n % std::size (blockSizes)];
        const auto stats = E2e::renderImpulse (*plugin, block, offset);
        const auto on = [combination] (const char* id)
        {
            for (size_t i = 0; i < latencySwitches.size(); ++i)
                if (std::string (latencySwitches[i].id) == id)
                    return ((combination >> i) & 1u) != 0;
            return false;
        };
        // AIR, on in stereo, spreads the impulse by its resting allpass.
        const bool airSpreads = on ("airEnabled") && juce::String (c.layout) == "stereo";
        const int air = airSpreads ? E2e::airRestingPeakOffset (c.rate) : 0;
        const bool aligned =
            stats.allFinite && stats.peak > 0.05f
            && E2e::arrivesOnTime (stats.peakIndex - offset, latency, air,
                                   on ("maxEnabled") && (on ("maxMultiband") || (on ("maxDirt") && air > 0)))
            && plugin->getLatencySamples() == latency;
        if (!aligned)
            wrong.push_back (describe (combination) + " (block " + std::to_string (block) + "): impulse at "
                             + std::to_string (stats.peakIndex - offset) + ", peak " + std::to_string (stats.peak)
                             + ", reported " + std::to_string (plugin->getLatencySamples()));
    }

    std::string examples;
    for (size_t i = 0; i < std::min<size_t> (wrong.size(), 8); ++i)
        examples += "\n  " + wrong[i];
    EXPECT_TRUE (wrong.empty()) << wrong.size() << " of " << combinations.size()
                                << " combinations miss the reported latency " << latency
                                << ", for example:" << examples;
}

// Every combination at 48 kHz; the covering fraction at the other rates keeps the suite quick.
INSTANTIATE_TEST_SUITE_P (
    RatesAndLayouts, StageCombinations,
    ::testing::Values (CombinationCase{ 48000.0, "stereo", true }, CombinationCase{ 48000.0, "mono", true },
                       CombinationCase{ 44100.0, "stereo", false }, CombinationCase{ 44100.0, "mono", false },
                       CombinationCase{ 96000.0, "stereo", false }, CombinationCase{ 96000.0, "mono", false }),
    [] (const auto& testInfo)
    {
        return std::to_string ((int) testInfo.param.rate) + "Hz_" + testInfo.param.layout
               + (testInfo.param.every ? "_every" : "_covering");
    });
