/*
 * Loads the plug-in through the test host before each test and checks its parameter list. It
 * checks the count of 738, and that the host's bypass is the plug-in's "bypass" parameter and the
 * only one named "Bypass". It checks that the first parameter has the id "vibeAmount", and that
 * every parameter has a unique VST3 id, a name, a default within 0 to 1, automation and text at
 * both ends of its range. Lookups by id, display name and VST3 id must all reach the same
 * parameter, and unknown or empty keys must find nothing.
 */
#include "E2eSupport.h"

#include <set>

namespace
{
class Parameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = E2e::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        // A failed assertion in SetUp skips the test body, so tests may call parameter (0) without
        // their own guard.
        ASSERT_GT (plugin->getNumParameters(), 0);
    }

    // Callers keep index within 0 to getNumParameters() - 1.
    OrvelHost::HostedPlugin::HostedParameter& parameter (int index) { return *plugin->getParameter (index); }

    std::unique_ptr<OrvelHost::HostedPlugin> plugin;
};
} // namespace

TEST_F (Parameters, SevenHundredThirtyEightWithOurBypassAsTheHostBypass)
{
    EXPECT_EQ (plugin->getNumParameters(), 738);

    // The host's bypass switch (flagged as such in VST3) is the plug-in's "bypass": one switch.
    auto* hostBypass = plugin->getHostBypass();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, plugin->findParameter ("bypass"));
    EXPECT_EQ (OrvelHost::HostedPlugin::getVst3Id (*hostBypass),
               OrvelHost::HostedPlugin::vst3IdForParameterId ("bypass"));
    int named = 0;
    for (int i = 0; i < plugin->getNumParameters(); ++i)
        named += parameter (i).getName (1024) == "Bypass" ? 1 : 0;
    EXPECT_EQ (named, 1);
}

TEST_F (Parameters, FirstIsTheVibeAmount)
{
    auto& first = parameter (0);
    EXPECT_EQ (first.getName (1024), "Orvel Brask Amount");
    EXPECT_EQ (OrvelHost::HostedPlugin::getVst3Id (first),
               OrvelHost::HostedPlugin::vst3IdForParameterId ("vibeAmount"));
}

TEST_F (Parameters, IdsAreUniqueAndEveryParameterHasNameDefaultAndTexts)
{
    std::set<std::uint32_t> ids;
    for (int i = 0; i < plugin->getNumParameters(); ++i)
    {
        auto& p = parameter (i);
        // Tags every failure with the index and name, so a miss among the 738 points at one
        // parameter.
        SCOPED_TRACE (("index " + juce::String (i) + " " + p.getName (1024)).toStdString());

        // The set's insert reports false in second when the id is already present.
        EXPECT_TRUE (ids.insert (OrvelHost::HostedPlugin::getVst3Id (p)).second) << "duplicate VST3 id";
        EXPECT_TRUE (p.getName (1024).isNotEmpty());
        EXPECT_GE (p.getDefaultValue(), 0.0f);
        EXPECT_LE (p.getDefaultValue(), 1.0f);
        EXPECT_TRUE (p.isAutomatable());
        // Texts at 0 and 1 cover both ends of the normalised range.
        EXPECT_TRUE (p.getText (0.0f, 1024).isNotEmpty());
        EXPECT_TRUE (p.getText (1.0f, 1024).isNotEmpty());
    }
}

TEST_F (Parameters, HostFindsParametersByIdNameOrVst3Id)
{
    auto* byId = plugin->findParameter ("vibeAmount");
    ASSERT_NE (byId, nullptr);
    // The VST3 id, written as a decimal string, is a third lookup key.
    EXPECT_EQ (plugin->findParameter (juce::String (OrvelHost::HostedPlugin::getVst3Id (*byId))), byId);
    EXPECT_EQ (plugin->findParameter (byId->getName (1024)), byId);
    EXPECT_EQ (plugin->findParameter ("Bypass"), plugin->findParameter ("bypass"));
    EXPECT_EQ (plugin->findParameter ("noSuchParameter"), nullptr);
    EXPECT_EQ (plugin->findParameter (""), nullptr);
}
