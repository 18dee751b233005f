/*
 * Renders each fixed soundprints state through the processor in blocks, switching its modules or
 * the bypass off and on again at chosen samples, and compares a fingerprint of the output with the
 * recorded figures. The recorded list must pair with the states by position and name, and every
 * chain module must have a state where it alone is on. With ORVEL_WRITE_FINGERPRINTS set, the
 * figures are written out first.
 */
#include "core/ChainOrder.h"
#include "support/SoundFingerprints.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The fixed states' sound rendered in process (support/SoundFingerprints.h).
//
// To record the figures again after a deliberate change of sound, run this test with
// ORVEL_WRITE_FINGERPRINTS set to the path of tests/core/OutputFingerprints.inc.

using namespace testing_support;

namespace
{
// The enable parameter ids of the chain modules, in module order. They shape the states and mark
// which settings count as switches.
std::vector<std::string> chainEnableIds()
{
    std::vector<std::string> ids;
    for (int module = 0; module < numChainModules; ++module)
        ids.push_back (chainModuleEnableParamId (module).toStdString());
    return ids;
}

std::vector<soundprints::State> states() { return soundprints::states (chainEnableIds()); }

// What goes off and on again: each chain module's switch, TRANS's LIMIT, AIR's high repair and the
// maximizer.
bool isSwitch (const std::string& id)
{
    const auto chain = chainEnableIds();
    return std::find (chain.begin(), chain.end(), id) != chain.end() || id == "scLimit" || id == "airHr"
           || id == "maxEnabled";
}

juce::AudioBuffer<float> renderState (const soundprints::State& state)
{
    PlenwickAudioProcessor p;
    if (state.channels == 1)
        setChannelCount (p, 1);
    for (const auto& [id, value] : state.settings)
        setParam (p.apvts, id, value);
    // The state's settings are set before prepareToPlay, so the processor is prepared with them in
    // place.
    p.prepareToPlay (soundprints::rate, 512);

    const auto input = soundprints::material (state.channels);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t pattern = 0;
    for (int start = 0; start < soundprints::totalSamples;)
    {
        // Block lengths cycle through the pattern, and the last block is cut at the end: 100
        // samples left with a 512 pattern give n = 100.
        const int n =
            std::min (state.blockPattern[pattern++ % state.blockPattern.size()], soundprints::totalSamples - start);
        // True when sample `at` falls inside this block; a negative `at` never matches. The switch
        // is made before the block, so with blocks of 512 an offAt of 1000 takes effect from
        // sample 512.
        const auto crossed = [&] (int at) { return at >= 0 && start <= at && at < start + n; };
        if (crossed (state.offAt) || crossed (state.onAgainAt))
        {
            // If both samples fall in one block, `on` wins and the off is never heard.
            const bool on = crossed (state.onAgainAt);
            // Either the global bypass flips, or each switch setting drops to 0 and later returns
            // to its state value; other settings stay as set.
            if (state.bypassInstead)
                setParam (p.apvts, "bypass", on ? 0.0f : 1.0f);
            else
                for (const auto& [id, value] : state.settings)
                    if (isSwitch (id))
                        setParam (p.apvts, id, on ? value : 0.0f);
        }
        // Processes the output buffer in place through a view, and the buffer starts as a copy of
        // the input.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), state.channels, start, n);
        p.processBlock (view, midi);
        start += n;
    }
    return output;
}

void writeFingerprints (const char* path)
{
    std::FILE* file = std::fopen (path, "w");
    ASSERT_NE (file, nullptr) << path;
    for (const auto& state : states())
    {
        const auto f = soundprints::fingerprintOf (renderState (state));
        // Writes one initialiser entry per state. %.9g keeps enough digits for each float to read
        // back exactly.
        std::fprintf (file, "{ \"%s\", {\n", state.name.c_str());
        for (const auto& c : f.chunks)
            std::fprintf (file, "  { %.9g, %.9g, %.9g, %.9g },\n", c[0], c[1], c[2], c[3]);
        std::fprintf (file, "} },\n");
    }
    std::fclose (file);
}

class OutputFingerprint : public ::testing::TestWithParam<soundprints::State>
{
};
} // namespace

TEST (OutputFingerprints, RecordedForEveryState)
{
    if (const char* path = std::getenv ("ORVEL_WRITE_FINGERPRINTS"))
        writeFingerprints (path);

    // Runs after any rewrite, so a fresh file is still checked against the states by count and
    // name.
    ASSERT_EQ (soundprints::recordedFingerprints().size(), states().size());
    for (size_t i = 0; i < soundprints::recordedFingerprints().size(); ++i)
        EXPECT_EQ (soundprints::recordedFingerprints()[i].state, states()[i].name);
}

// Each chain module is heard alone in one of the states: its switch on and no other module's.
TEST (OutputFingerprints, EveryChainModuleHasAStateOfItsOwn)
{
    const auto chain = chainEnableIds();
    const auto all = states();
    for (const auto& id : chain)
    {
        // Counts only chain enable ids with a nonzero value, so LIMIT, high repair or the
        // maximizer may also be on.
        const auto alone =
            std::find_if (all.begin(), all.end(),
                          [&] (const soundprints::State& state)
                          {
                              int modulesOn = 0;
                              bool thisOne = false;
                              for (const auto& [setting, value] : state.settings)
                                  if (value != 0.0f && std::find (chain.begin(), chain.end(), setting) != chain.end())
                                  {
                                      ++modulesOn;
                                      thisOne = thisOne || setting == id;
                                  }
                              return thisOne && modulesOn == 1;
                          });
        EXPECT_NE (alone, all.end()) << id;
    }
}

TEST_P (OutputFingerprint, SoundsAsRecorded)
{
    const auto& state = GetParam();
    EXPECT_TRUE (soundprints::soundsAsRecorded (state.name, soundprints::fingerprintOf (renderState (state))));
}

// One test per state, named after the state, so each state name must be a valid test name.
INSTANTIATE_TEST_SUITE_P (States, OutputFingerprint, ::testing::ValuesIn (states()),
                          [] (const auto& paramInfo) { return paramInfo.param.name; });
