#include "modules/dynamics/ResonanceCutter.h"

#include "support/Signals.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

// A cut whose settings flip every 17 samples between two sets may never sound louder than the
// louder of the two held still (times a little margin): the filters may not ring up or run
// away with the state one design left to the other.
namespace
{
constexpr double cutterFlipRate = 48000.0;
constexpr int flipBlock = 17;

struct CutSettings
{
    float freqHz, gainDb, q;
};

float flipPeak (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

// The output's peak for the input with the settings flipped at every block, or held at one
// of them (flip false, first set).
float play (const juce::AudioBuffer<float>& input, bool dynamic, const CutSettings& a, const CutSettings& b, bool flip)
{
    ResonanceCutter r;
    r.prepare ({ cutterFlipRate, (juce::uint32) flipBlock, 2 });
    r.setEnabled (true);
    r.setDynamic (dynamic);
    auto out = input;
    for (int start = 0, k = 0; start < out.getNumSamples(); start += flipBlock, ++k)
    {
        const auto& s = flip && k % 2 == 1 ? b : a;
        r.setCut (0, true, s.freqHz, s.gainDb, s.q);
        const int n = std::min (flipBlock, out.getNumSamples() - start);
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, n);
        r.process (piece);
    }
    return flipPeak (out);
}
} // namespace

TEST (ResonanceCutterFlip, NeverLouderThanEitherSettingsHeldStill)
{
    const auto noise = signals::uniformNoise (2, (int) cutterFlipRate, 0.5f, 3);
    const auto tone = signals::sine (2, (int) cutterFlipRate, cutterFlipRate, 997.0, 0.7f);
    const struct
    {
        const char* name;
        CutSettings a, b;
    } cases[] = {
        { "narrow cut jumping to the top", { 3000.0f, -18.0f, 40.0f }, { 21600.0f, -18.0f, 40.0f } },
        { "narrow boost jumping to the top", { 3000.0f, 6.0f, 30.0f }, { 20000.0f, 6.0f, 30.0f } },
        { "cut at the top changing Q", { 20000.0f, -12.0f, 0.3f }, { 20000.0f, -12.0f, 40.0f } },
        { "low cut jumping up", { 40.0f, -18.0f, 10.0f }, { 997.0f, 6.0f, 40.0f } },
    };

    for (const bool dynamic : { false, true })
        for (const auto& c : cases)
            for (const auto* input : { &noise, &tone })
            {
                const float held =
                    std::max (play (*input, dynamic, c.a, c.a, false), play (*input, dynamic, c.b, c.b, false));
                const float flipped = play (*input, dynamic, c.a, c.b, true);
                EXPECT_LE (flipped, 2.0f * held)
                    << c.name << (dynamic ? ", dynamic" : ", static") << (input == &noise ? ", noise" : ", sine");
            }
}
