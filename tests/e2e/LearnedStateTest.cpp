#include "E2eSupport.h"

// What a project stores of LEARN and of the MATCH reference, through our VST3 host: a stored
// reference shapes MATCH's mid and side in REFERENCE as the same curves do as a built-in
// profile, its text is saved again as it came, a malformed one leaves MATCH flat and is not
// saved, and the learn snapshots keep six decimals.

namespace
{
constexpr double learnedRate = 48000.0;
constexpr int impulseAt = 4096;

juce::String floatList (const std::vector<float>& values)
{
    juce::StringArray pieces;
    for (const float v : values)
        pieces.add (juce::String (v, 6));
    return pieces.joinIntoString (",");
}

// The built-in EDM profile's file, as shipped.
juce::String edmProfileText()
{
    return juce::File (__FILE__)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile ("resources/EDM.json")
        .loadFileAsString();
}

// Learned curves of a music that falls 4 dB per octave, its side 12 dB under the mid.
std::pair<juce::String, juce::String> learnedCurves()
{
    std::vector<float> trend, side;
    for (int i = 0; i < 480; ++i)
    {
        const double hz = 20.0 * std::pow (1000.0, i / 479.0);
        trend.push_back ((float) (-4.0 * std::log2 (hz / 1000.0)));
        side.push_back (trend.back() - 12.0f);
    }
    return { floatList (trend), floatList (side) };
}

// A fresh instance's state with the attributes and parameter values given, restored and taken
// in by the plug-in's timer, then prepared.
std::unique_ptr<OrvelHost::HostedPlugin>
loadWithState (const std::vector<std::pair<const char*, juce::String>>& attributes,
               const std::vector<std::pair<const char*, double>>& parameters)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr)
        return nullptr;
    auto xml = E2e::pluginXml (plugin->getComponentState());
    if (xml == nullptr)
    {
        ADD_FAILURE() << "no state";
        return nullptr;
    }
    for (const auto& [name, value] : attributes)
        xml->setAttribute (name, value);
    for (const auto& [id, value] : parameters)
        if (auto* element = xml->getChildByAttribute ("id", id))
            element->setAttribute ("value", value);
        else
            ADD_FAILURE() << "no parameter " << id;

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    plugin->setComponentState (state);
    plugin->prepare (learnedRate, 512);
    OrvelHost::HostedPlugin::pumpMessages (200); // several timer ticks: adoption and the fit
    return plugin;
}

// The output of an impulse on both channels (mid) or of opposite sign on the two (side), with
// the latency taken off; channel 0 carries the shaped signal either way.
juce::AudioBuffer<float> impulseResponse (OrvelHost::HostedPlugin& plugin, bool side)
{
    juce::AudioBuffer<float> input (2, impulseAt + 30000);
    input.clear();
    input.setSample (0, impulseAt, 1.0f);
    input.setSample (1, impulseAt, side ? -1.0f : 1.0f);
    return OrvelHost::render (plugin, input, 512, true);
}

float levelAt (const juce::AudioBuffer<float>& out, double hz)
{
    double re = 0.0, im = 0.0;
    const int from = impulseAt - 2048;
    for (int i = 0; i < (int) (learnedRate / 2); ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / learnedRate;
        re += out.getSample (0, from + i) * std::cos (phase);
        im -= out.getSample (0, from + i) * std::sin (phase);
    }
    return (float) (10.0 * std::log10 (re * re + im * im));
}

const std::vector<std::pair<const char*, double>> matchMidSide{
    { "autoGainEnabled", 0.0 }, { "matchEnabled", 1.0 }, { "matchMs", 1.0 }, { "matchAmount", 100.0 }
};
} // namespace

// The stored reference is the EDM profile's own text: REFERENCE must shape the mid and the side
// exactly as selecting EDM does, and visibly so.
TEST (LearnedState, StoredReferenceShapesMidAndSideLikeTheSameProfile)
{
    const auto edm = edmProfileText();
    ASSERT_TRUE (edm.contains ("\"curveSideDb\"")) << "the EDM profile has a side curve";
    const auto [trend, sideTrend] = learnedCurves();
    const std::vector<std::pair<const char*, juce::String>> learned{ { "resSpectrumDb", trend },
                                                                     { "resTrendDb", trend },
                                                                     { "resSideTrendDb", sideTrend } };

    auto referenceParameters = matchMidSide, builtInParameters = matchMidSide;
    referenceParameters.emplace_back ("matchProfile", 6.0); // NOISE, five genre profiles, REFERENCE
    builtInParameters.emplace_back ("matchProfile", 1.0);   // EDM
    auto withReference = learned;
    withReference.emplace_back ("matchRefJson", edm);

    auto reference = loadWithState (withReference, referenceParameters);
    auto builtIn = loadWithState (learned, builtInParameters);
    ASSERT_TRUE (reference != nullptr && builtIn != nullptr);

    for (const bool side : { false, true })
    {
        const auto shaped = impulseResponse (*reference, side);
        const auto expected = impulseResponse (*builtIn, side);
        float furthestFromFlat = 0.0f;
        for (const double hz : { 50.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0, 12000.0 })
        {
            const float level = levelAt (shaped, hz);
            EXPECT_NEAR (level, levelAt (expected, hz), 0.2f) << (side ? "side " : "mid ") << hz << " Hz";
            furthestFromFlat = std::max (furthestFromFlat, std::abs (level));
        }
        EXPECT_GT (furthestFromFlat, 1.0f) << (side ? "side" : "mid") << " left flat";
    }

    const auto saved = E2e::pluginXml (reference->getComponentState());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("matchRefJson"), edm) << "the text comes back as it was stored";
}

// A malformed reference in a project: MATCH in REFERENCE stays flat (the output is the input,
// delayed), and the next save drops it.
TEST (LearnedState, MalformedReferenceLeavesMatchFlatAndIsNotSaved)
{
    const auto [trend, side] = learnedCurves();
    auto parameters = matchMidSide;
    parameters.emplace_back ("matchProfile", 6.0);
    auto plugin =
        loadWithState ({ { "resSpectrumDb", trend },
                         { "resTrendDb", trend },
                         { "resSideTrendDb", side },
                         { "matchRefJson", "{ \"matchProfile\": 1, \"name\": \"Broken\", \"curveDb\": [1, 2" } },
                       parameters);
    ASSERT_NE (plugin, nullptr);

    const auto input = E2e::noise (2, (int) (learnedRate * 0.5), 0.5f);
    const auto output = OrvelHost::render (*plugin, input, 512, true);
    const auto d = E2e::compare (output, input, 1.0e-5f);
    EXPECT_EQ (d.firstBeyondTolerance, -1) << "largest difference " << d.largest;

    const auto saved = E2e::pluginXml (plugin->getComponentState());
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("matchRefJson"));
}

// Learn snapshots and learned curves survive a save with six decimals; a snapshot value that is
// not a number is dropped, so RESET would give that parameter its default.
TEST (LearnedState, LearnSnapshotsAndCurvesKeepSixDecimals)
{
    const auto [trend, side] = learnedCurves();
    auto plugin = loadWithState ({ { "learnSnap_mb", "mbTarget0=-3.123456;mbRatio=nan;mbXover1=700.500000" },
                                   { "learnSnap_ms", "msAmount=40.562500;msVerbTime=0.333333" },
                                   { "resSpectrumDb", trend },
                                   { "resTrendDb", trend },
                                   { "resSideTrendDb", side } },
                                 {});
    ASSERT_NE (plugin, nullptr);

    const auto saved = E2e::pluginXml (plugin->getComponentState());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("learnSnap_mb"), "mbTarget0=-3.123456;mbXover1=700.500000");
    EXPECT_EQ (saved->getStringAttribute ("learnSnap_ms"), "msAmount=40.562500;msVerbTime=0.333333");
    EXPECT_EQ (saved->getStringAttribute ("resTrendDb"), trend);
    EXPECT_EQ (saved->getStringAttribute ("resSideTrendDb"), side);
}
