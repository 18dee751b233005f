#include "core/ChainOrder.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The sound of a fixed set of states, held as a fingerprint of each render: per channel and per
// chunk of 4096 samples, the RMS and a signed sum against a fixed pseudo-random sign pattern (the
// second moves when the audio moves in time or changes shape at equal level). Work on speed must
// leave every figure where it was, within float rounding.
//
// To record the figures again after a deliberate change of sound, run this test with
// ORVEL_WRITE_FINGERPRINTS set to the path of tests/core/OutputFingerprints.inc.

using namespace testing_support;

namespace
{
struct Fingerprint
{
    const char* state;
    std::vector<std::array<double, 4>> chunks; // left RMS, left signed sum, right RMS, right signed sum
};

const std::vector<Fingerprint> recordedFingerprints = {
#include "core/OutputFingerprints.inc"
};

constexpr double rate = 48000.0;
constexpr int totalSamples = 48000 * 3;
constexpr int chunkLength = 4096;

struct State
{
    std::string name;
    std::vector<std::pair<std::string, float>> settings;
    std::vector<int> blockPattern = { 512 };
    int channels = 2;
    // Sample index at which every switch of the settings goes off, and where they come back.
    int offAt = -1;
    int onAgainAt = -1;
    bool bypassInstead = false; // the "bypass" parameter goes on and off instead
};

std::vector<std::string> chainEnableIds()
{
    std::vector<std::string> ids;
    for (int module = 0; module < numChainModules; ++module)
        ids.push_back (chainModuleEnableParamId (module).toStdString());
    return ids;
}

// Every chain module (RESO with two cuts, TRANS with its LIMIT), the maximizer (CLEAN, band PUNCH,
// DIRT), AIR with each of its stages and the band processor with every family but its reverb send
// and its fill (whose noise is new in every run, which also rules out the VIBE presets that send
// to the reverb). REVERSE decays over the impulse it loads when prepared, so no worker's timing
// enters the sound.
std::vector<std::pair<std::string, float>> everythingOnSettings()
{
    std::vector<std::pair<std::string, float>> s;
    for (const auto& id : chainEnableIds())
        s.push_back ({ id, 1 });
    const std::pair<const char*, float> within[] = { { "resOn0", 1 },
                                                     { "resOn3", 1 },
                                                     { "resDynamic", 1 },
                                                     { "scLimit", 1 },
                                                     { "revVerbDecaySec", 1.2f },
                                                     { "airHr", 1 },
                                                     { "airFill", 40 },
                                                     { "airCutDepth", -12 },
                                                     { "airDxAmount", 60 },
                                                     { "airHumanize", 30 },
                                                     { "maxEnabled", 1 },
                                                     { "maxMode", 1 },
                                                     { "maxMbMode", 1 },
                                                     { "maxMultiband", 50 },
                                                     { "maxDirt", 3 },
                                                     { "vibeAmount", 0.7f } };
    for (const auto& [id, value] : within)
        s.push_back ({ id, value });
    const std::pair<const char*, float> families[] = { { "directEq", 1.0f },      { "directEqMid", 1.5f },
                                                       { "directEqSide", -1.5f }, { "directComp", 6.0f },
                                                       { "directWide", 0.5f },    { "directHaas", 0.3f },
                                                       { "directTran", 0.3f },    { "directSat", 0.3f } };
    for (int b = 0; b < 21; ++b)
        for (const auto& [family, value] : families)
            s.push_back ({ family + std::to_string (b), value });
    return s;
}

std::vector<State> states()
{
    const std::vector<int> mixedBlocks = { 1, 16, 37, 64, 512, 700, 3, 32, 256 };
    std::vector<State> all = {
        { "defaults", {} },
        { "defaultsMixedBlocks", {}, mixedBlocks },
        { "defaultsMono", {}, { 512 }, 1 },
        { "autoGainOff", { { "autoGainEnabled", 0 } } },
        { "vibe", { { "vibeAmount", 0.7f } } },
        { "match", { { "matchEnabled", 1 } } },
        { "reso", { { "resEnabled", 1 }, { "resOn0", 1 }, { "resOn3", 1 }, { "resDynamic", 1 } } },
        { "multi", { { "mbEnabled", 1 } } },
        { "trans", { { "tgEnabled", 1 }, { "scLimit", 1 } } },
        { "verb", { { "gvEnabled", 1 } } },
        { "ny", { { "nyEnabled", 1 } } },
        { "glue", { { "glueEnabled", 1 } } },
        { "crush", { { "crushEnabled", 1 } } },
        { "ms", { { "msEnabled", 1 } } },
        { "comp", { { "punchCompEnabled", 1 } } },
        { "reverse", { { "revVerbEnabled", 1 }, { "revVerbDecaySec", 1.2f } } },
        { "air", { { "airEnabled", 1 } } },
        { "airEveryStage",
          { { "airEnabled", 1 },
            { "airHr", 1 },
            { "airFill", 40 },
            { "airCutDepth", -12 },
            { "airDxAmount", 60 },
            { "airHumanize", 30 } } },
        { "sweep", { { "sweepEnabled", 1 } } },
        { "maximizer", { { "maxEnabled", 1 } } },
        { "maximizerCleanPunchDirt",
          { { "maxEnabled", 1 }, { "maxMode", 1 }, { "maxMbMode", 1 }, { "maxMultiband", 50 }, { "maxDirt", 3 } } },
    };

    State busy{ "busyBandProcessor", { { "vibeAmount", 0.7f } } };
    for (const auto& entry : everythingOnSettings())
        if (entry.first.rfind ("direct", 0) == 0)
            busy.settings.push_back (entry);
    all.push_back (busy);

    all.push_back ({ "everythingOn", everythingOnSettings() });
    all.push_back ({ "everythingOnMixedBlocks", everythingOnSettings(), mixedBlocks });
    all.push_back ({ "everythingOnMono", everythingOnSettings(), { 512 }, 1 });
    all.push_back ({ "everythingOffAndOnAgain", everythingOnSettings(), { 512 }, 2, 48000, 76800 });
    all.push_back ({ "everythingOffAndOnAgainMixedBlocks", everythingOnSettings(), mixedBlocks, 2, 48000, 76800 });
    all.push_back ({ "everythingBypassedAndBack", everythingOnSettings(), { 512 }, 2, 48000, 76800, true });
    return all;
}

// Music-like test material: noise, a tone, and a kick every half second.
juce::AudioBuffer<float> material (int channels)
{
    auto b = makeNoise (channels, totalSamples, 0.08f, 11);
    for (int i = 0; i < totalSamples; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t, 0.5);
        const float kick =
            (float) (0.6 * std::exp (-beat * 18.0) * std::sin (juce::MathConstants<double>::twoPi * 55.0 * beat));
        const float tone = (float) (0.1 * std::sin (juce::MathConstants<double>::twoPi * 3100.0 * t));
        for (int c = 0; c < channels; ++c)
            b.addSample (c, i, kick + (c == 0 ? tone : 0.7f * tone));
    }
    return b;
}

// What goes off and on again: each chain module's switch, TRANS's LIMIT, AIR's high repair and the
// maximizer.
bool isSwitch (const std::string& id)
{
    const auto chain = chainEnableIds();
    return std::find (chain.begin(), chain.end(), id) != chain.end() || id == "scLimit" || id == "airHr"
           || id == "maxEnabled";
}

juce::AudioBuffer<float> render (const State& state)
{
    PlenwickAudioProcessor p;
    if (state.channels == 1)
        setChannelCount (p, 1);
    for (const auto& [id, value] : state.settings)
        setParam (p.apvts, id, value);
    p.prepareToPlay (rate, 512);

    const auto input = material (state.channels);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t pattern = 0;
    for (int start = 0; start < totalSamples;)
    {
        const int n = std::min (state.blockPattern[pattern++ % state.blockPattern.size()], totalSamples - start);
        const auto crossed = [&] (int at) { return at >= 0 && start <= at && at < start + n; };
        if (crossed (state.offAt) || crossed (state.onAgainAt))
        {
            const bool on = crossed (state.onAgainAt);
            if (state.bypassInstead)
                setParam (p.apvts, "bypass", on ? 0.0f : 1.0f);
            else
                for (const auto& [id, value] : state.settings)
                    if (isSwitch (id))
                        setParam (p.apvts, id, on ? value : 0.0f);
        }
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), state.channels, start, n);
        p.processBlock (view, midi);
        start += n;
    }
    return output;
}

Fingerprint fingerprintOf (const std::string& name, const juce::AudioBuffer<float>& audio)
{
    Fingerprint f{ nullptr, {} };
    for (int start = 0; start < audio.getNumSamples(); start += chunkLength)
    {
        const int n = std::min (chunkLength, audio.getNumSamples() - start);
        std::array<double, 4> chunk{};
        for (int c = 0; c < 2; ++c)
        {
            const int source = std::min (c, audio.getNumChannels() - 1);
            double squares = 0.0, signedSum = 0.0;
            for (int i = start; i < start + n; ++i)
            {
                const double x = audio.getSample (source, i);
                squares += x * x;
                const auto hash = (std::uint32_t) i * 2654435761u;
                signedSum += (hash >> 31) != 0 ? x : -x;
            }
            chunk[(size_t) (2 * c)] = std::sqrt (squares / n);
            chunk[(size_t) (2 * c + 1)] = signedSum / std::sqrt ((double) n);
        }
        f.chunks.push_back (chunk);
    }
    juce::ignoreUnused (name);
    return f;
}

void writeFingerprints (const char* path)
{
    std::FILE* file = std::fopen (path, "w");
    ASSERT_NE (file, nullptr) << path;
    for (const auto& state : states())
    {
        const auto f = fingerprintOf (state.name, render (state));
        std::fprintf (file, "{ \"%s\", {\n", state.name.c_str());
        for (const auto& c : f.chunks)
            std::fprintf (file, "  { %.9g, %.9g, %.9g, %.9g },\n", c[0], c[1], c[2], c[3]);
        std::fprintf (file, "} },\n");
    }
    std::fclose (file);
}

void PrintTo (const State& state, std::ostream* os) { *os << state.name; }

class OutputFingerprint : public ::testing::TestWithParam<State>
{
};
} // namespace

TEST (OutputFingerprints, RecordedForEveryState)
{
    if (const char* path = std::getenv ("ORVEL_WRITE_FINGERPRINTS"))
        writeFingerprints (path);

    ASSERT_EQ (recordedFingerprints.size(), states().size());
    for (size_t i = 0; i < recordedFingerprints.size(); ++i)
        EXPECT_EQ (recordedFingerprints[i].state, states()[i].name);
}

// Each chain module is heard alone in one of the states: its switch on and no other module's.
TEST (OutputFingerprints, EveryChainModuleHasAStateOfItsOwn)
{
    const auto chain = chainEnableIds();
    const auto all = states();
    for (const auto& id : chain)
    {
        const auto alone =
            std::find_if (all.begin(), all.end(),
                          [&] (const State& state)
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
    const auto recorded = std::find_if (recordedFingerprints.begin(), recordedFingerprints.end(),
                                        [&] (const Fingerprint& f) { return state.name == f.state; });
    ASSERT_NE (recorded, recordedFingerprints.end()) << "no recorded fingerprint for " << state.name;

    const auto now = fingerprintOf (state.name, render (state));
    ASSERT_EQ (now.chunks.size(), recorded->chunks.size());

    // Rounding differences scale with the level of the state's whole render.
    double level = 0.0;
    for (const auto& c : recorded->chunks)
        level = std::max ({ level, c[0], c[2] });
    const double tolerance = 1e-5 * level + 1e-9;

    for (size_t k = 0; k < now.chunks.size(); ++k)
        for (size_t v = 0; v < 4; ++v)
            EXPECT_NEAR (now.chunks[k][v], recorded->chunks[k][v], tolerance)
                << state.name << ", chunk " << k << ", figure " << v;
}

INSTANTIATE_TEST_SUITE_P (States, OutputFingerprint, ::testing::ValuesIn (states()),
                          [] (const auto& paramInfo) { return paramInfo.param.name; });
