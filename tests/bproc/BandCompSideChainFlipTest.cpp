#include "BandTestUtils.h"
#include "bproc/BandCompBank.h"

#include "support/Signals.h"

#include <algorithm>
#include <gtest/gtest.h>

// A band whose gain filter target flips every 17 samples between two settings may never sound
// louder than the louder of the two held still (times a little margin): the gain filter's
// running state may not ring up when its design jumps.
namespace
{
constexpr double flipRate = 48000.0;
constexpr int flipBlock = 17;
constexpr int compressedBand = 5;

struct TargetSettings
{
    float frequencyHz, q;
};

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

// The output's peak with the band compressing by targetDb and its gain filter target flipped
// at every block between a and b (a held still when both are the same).
float play (const juce::AudioBuffer<float>& input, float targetDb, const TargetSettings& a, const TargetSettings& b)
{
    BandCompBank comp;
    comp.prepare ({ flipRate, (juce::uint32) flipBlock, 2 });
    auto targets = bandtest::filled (0.0f);
    targets[(size_t) compressedBand] = targetDb;
    comp.setCompressionTargets (targets);

    auto out = input;
    for (int start = 0, k = 0; start < out.getNumSamples(); start += flipBlock, ++k)
    {
        const auto& s = k % 2 == 1 ? b : a;
        auto frequencies = bandtest::filled (0.0f);
        frequencies[(size_t) compressedBand] = s.frequencyHz;
        comp.setTargetFrequencies (frequencies);
        comp.setTargetQ (s.q);
        const int n = std::min (flipBlock, out.getNumSamples() - start);
        juce::dsp::AudioBlock<float> piece (out);
        comp.process (piece.getSubBlock ((size_t) start, (size_t) n));
    }
    return peakOf (out);
}
} // namespace

TEST (BandCompSideChainFlip, NeverLouderThanEitherTargetHeldStill)
{
    const auto noise = signals::uniformNoise (2, (int) flipRate, 0.5f, 7);
    const auto tone = signals::sine (2, (int) flipRate, flipRate, 997.0, 0.7);
    const struct
    {
        const char* name;
        TargetSettings a, b;
    } cases[] = {
        { "narrow target jumping to the top", { 100.0f, 12.0f }, { 20000.0f, 12.0f } },
        { "wide target jumping to the top", { 60.0f, 0.3f }, { 19500.0f, 0.3f } },
        { "target at the top changing Q", { 20000.0f, 0.3f }, { 20000.0f, 12.0f } },
        { "low target jumping up with its Q", { 40.0f, 12.0f }, { 997.0f, 0.5f } },
    };

    for (const float targetDb : { 18.0f, -12.0f })
        for (const auto& c : cases)
            for (const auto* input : { &noise, &tone })
            {
                const float held = std::max (play (*input, targetDb, c.a, c.a), play (*input, targetDb, c.b, c.b));
                const float flipped = play (*input, targetDb, c.a, c.b);
                EXPECT_LE (flipped, 1.5f * held)
                    << c.name << ", target " << targetDb << " dB, " << (input == &noise ? "noise" : "sine")
                    << ": flipped " << flipped << " against " << held << " held still";
            }
}
