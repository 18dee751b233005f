#pragma once

#include "support/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// The sound of a fixed set of states, held as a fingerprint of each render: per channel and per
// chunk of 4096 samples, the RMS and a signed sum against a fixed pseudo-random sign pattern (the
// second moves when the audio moves in time or changes shape at equal level). Work on speed must
// leave every figure where it was, within float rounding. The states are rendered in process
// (tests/core/OutputFingerprintTest.cpp, which also records the figures again) and through the
// built bundle in our host (tests/e2e/FingerprintRenderTest.cpp).
namespace soundprints
{
struct Fingerprint
{
    const char* state;
    std::vector<std::array<double, 4>> chunks; // left RMS, left signed sum, right RMS, right signed sum
};

// The figures recorded for every state, in the order of states().
inline const std::vector<Fingerprint>& recordedFingerprints()
{
    static const std::vector<Fingerprint> recorded = {
#include "core/OutputFingerprints.inc"
    };
    return recorded;
}

inline constexpr double rate = 48000.0;
inline constexpr int totalSamples = 48000 * 3;
inline constexpr int chunkLength = 4096;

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

// Every chain module (RESO with two cuts, TRANS with its LIMIT), the maximizer (CLEAN, band PUNCH,
// DIRT), AIR with each of its stages and the band processor with every family but its reverb send
// and its fill (whose noise is new in every run, which also rules out the VIBE presets that send
// to the reverb). REVERSE decays over the impulse it loads when prepared, so no worker's timing
// enters the sound.
inline std::vector<std::pair<std::string, float>> everythingOnSettings (const std::vector<std::string>& chainEnableIds)
{
    std::vector<std::pair<std::string, float>> s;
    for (const auto& id : chainEnableIds)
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

// chainEnableIds: the switch of every chain module, in the chain's own order.
inline std::vector<State> states (const std::vector<std::string>& chainEnableIds)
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
    for (const auto& entry : everythingOnSettings (chainEnableIds))
        if (entry.first.rfind ("direct", 0) == 0)
            busy.settings.push_back (entry);
    all.push_back (busy);

    all.push_back ({ "everythingOn", everythingOnSettings (chainEnableIds) });
    all.push_back ({ "everythingOnMixedBlocks", everythingOnSettings (chainEnableIds), mixedBlocks });
    all.push_back ({ "everythingOnMono", everythingOnSettings (chainEnableIds), { 512 }, 1 });
    all.push_back ({ "everythingOffAndOnAgain", everythingOnSettings (chainEnableIds), { 512 }, 2, 48000, 76800 });
    all.push_back (
        { "everythingOffAndOnAgainMixedBlocks", everythingOnSettings (chainEnableIds), mixedBlocks, 2, 48000, 76800 });
    all.push_back (
        { "everythingBypassedAndBack", everythingOnSettings (chainEnableIds), { 512 }, 2, 48000, 76800, true });
    return all;
}

// Music-like test material: noise, a tone, and a kick every half second.
inline juce::AudioBuffer<float> material (int channels)
{
    auto b = signals::mersenneNoise (channels, totalSamples, 0.08f, 11);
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

inline Fingerprint fingerprintOf (const juce::AudioBuffer<float>& audio)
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
    return f;
}

// Whether a render's figures are the recorded ones of its state within float rounding; rounding
// differences scale with the level of the state's whole render.
inline ::testing::AssertionResult soundsAsRecorded (const std::string& state, const Fingerprint& now)
{
    const auto& all = recordedFingerprints();
    const auto recorded =
        std::find_if (all.begin(), all.end(), [&] (const Fingerprint& f) { return state == f.state; });
    if (recorded == all.end())
        return ::testing::AssertionFailure() << "no recorded fingerprint for " << state;
    if (now.chunks.size() != recorded->chunks.size())
        return ::testing::AssertionFailure()
               << state << ": " << now.chunks.size() << " chunks, recorded " << recorded->chunks.size();

    double level = 0.0;
    for (const auto& c : recorded->chunks)
        level = std::max ({ level, c[0], c[2] });
    const double tolerance = 1e-5 * level + 1e-9;

    auto result = ::testing::AssertionSuccess();
    bool same = true;
    std::ostringstream differences;
    for (size_t k = 0; k < now.chunks.size(); ++k)
        for (size_t v = 0; v < 4; ++v)
            if (!(std::abs (now.chunks[k][v] - recorded->chunks[k][v]) <= tolerance))
            {
                same = false;
                differences << "\n  chunk " << k << ", figure " << v << ": " << now.chunks[k][v] << ", recorded "
                            << recorded->chunks[k][v];
            }
    if (same)
        return result;
    return ::testing::AssertionFailure() << state << " differs beyond " << tolerance << ":" << differences.str();
}
inline void PrintTo (const State& state, std::ostream* os) { *os << state.name; }
} // namespace soundprints
