#include "E2eSupport.h"
#include "support/SoundFingerprints.h"

// The fixed states of support/SoundFingerprints.h rendered through the built bundle, as a host
// hears them: every state that plays in blocks of 512 without switching, mono and stereo, must
// give the figures recorded in process within float rounding. (The states that switch along the
// way or change their block length stay with the in-process test.)

namespace
{
// The chain modules' switches, as a host sees them.
const std::vector<std::string> chainSwitches = { "matchEnabled", "resEnabled",       "mbEnabled",      "tgEnabled",
                                                 "gvEnabled",    "nyEnabled",        "glueEnabled",    "crushEnabled",
                                                 "msEnabled",    "punchCompEnabled", "revVerbEnabled", "airEnabled",
                                                 "sweepEnabled" };

std::vector<soundprints::State> steadyStates()
{
    std::vector<soundprints::State> steady;
    for (const auto& state : soundprints::states (chainSwitches))
        if (state.blockPattern == std::vector<int>{ 512 } && state.offAt < 0 && !state.bypassInstead)
            steady.push_back (state);
    return steady;
}

// A plain value as the host sets it: switches and choices by their step, the rest through the
// plug-in's own reading of the number, as a host's text entry would.
float normalisedValue (OrvelHost::HostedPlugin::HostedParameter& parameter, float plain)
{
    if (parameter.isBoolean())
        return plain;
    if (parameter.isDiscrete() && parameter.getNumSteps() > 1)
        return plain / (float) (parameter.getNumSteps() - 1);
    return parameter.getValueForText (juce::String (plain));
}

class FingerprintThroughTheHost : public ::testing::TestWithParam<soundprints::State>
{
};
} // namespace

TEST (FingerprintRender, EveryModuleAloneDefaultsAndEverythingOnAreHeardThroughTheHost)
{
    const auto steady = steadyStates();
    const auto has = [&] (const std::string& name) {
        return std::any_of (steady.begin(), steady.end(), [&] (const soundprints::State& s) { return s.name == name; });
    };
    for (const auto* name : { "defaults", "defaultsMono", "everythingOn", "everythingOnMono", "maximizer", "air" })
        EXPECT_TRUE (has (name)) << name;
    for (const auto& id : chainSwitches)
        EXPECT_TRUE (std::any_of (steady.begin(), steady.end(),
                                  [&] (const soundprints::State& s) {
                                      return s.settings.size() <= 6 && !s.settings.empty()
                                             && s.settings.front() == std::make_pair (id, 1.0f);
                                  }))
            << id;
}

TEST_P (FingerprintThroughTheHost, SoundsAsRecorded)
{
    const auto& state = GetParam();
    auto plugin =
        E2e::loadPlugin (state.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    ASSERT_NE (plugin, nullptr);
    for (const auto& [id, plain] : state.settings)
    {
        auto* parameter = E2e::findParameter (*plugin, id);
        ASSERT_NE (parameter, nullptr) << id;
        OrvelHost::HostedPlugin::setNormalisedValue (*parameter, normalisedValue (*parameter, plain));
    }
    plugin->prepare (soundprints::rate, 512);

    auto audio = soundprints::material (state.channels);
    plugin->process (audio, 512);
    EXPECT_TRUE (soundprints::soundsAsRecorded (state.name, soundprints::fingerprintOf (audio)));
}

INSTANTIATE_TEST_SUITE_P (States, FingerprintThroughTheHost, ::testing::ValuesIn (steadyStates()),
                          [] (const auto& paramInfo) { return paramInfo.param.name; });
