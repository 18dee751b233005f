#include "StateTestSupport.h"
#include "core/FloatLists.h"
#include "modules/match/LogFreqCurve.h"
#include "support/ReportedLatency.h"
#include "support/Signals.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

// Chain modules heard through the whole plug-in: the settings, resets and transport the chain
// hands them, with everything else neutral.

using namespace testing_support;

namespace
{
constexpr double chainRate = 48000.0;
constexpr int chainLatency = reportedLatency48k;

std::unique_ptr<PlenwickAudioProcessor> makeNeutralProcessor()
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    setParam (p->apvts, "autoGainEnabled", 0.0f);
    p->prepareToPlay (chainRate, 512);
    return p;
}

juce::AudioBuffer<float> chainSine (int samples, double hz, float peak)
{
    return signals::sine (2, samples, chainRate, hz, peak);
}

float peakDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    return juce::Decibels::gainToDecibels (peakOf (b, start, length));
}

// A host transport that plays from a given position at 120 bpm in 4/4.
struct PlayingHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    int64_t samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature{ 4, 4 });
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        return info;
    }
};
} // namespace

// TRANS at upward ratio 2 lifts a -30 dB tone by 11.7 dB once settled, delayed like everything
// else by the reported latency.
TEST (ChainModulesInPlugin, TransLiftsAQuietTone)
{
    auto p = makeNeutralProcessor();
    setParam (p->apvts, "tgEnabled", 1.0f);
    setParam (p->apvts, "scCompUp", 2.0f);
    setParam (p->apvts, "scTransient", 0.0f);
    const auto out = renderStream (*p, chainSine (48000 * 3, 1000.0, 0.04416f), { 512, {}, {} });
    EXPECT_NEAR (peakDb (out, 48000 * 2, 48000) - juce::Decibels::gainToDecibels (0.04416f), 11.72f, 0.2f);
}

// A song played from a count-in (a negative position) keeps SWEEP's output finite and moving.
TEST (ChainModulesInPlugin, SweepFollowsATransportThatStartsBeforeZero)
{
    auto p = makeNeutralProcessor();
    PlayingHead head;
    p->setPlayHead (&head);
    setParam (p->apvts, "sweepEnabled", 1.0f);

    auto input = makeNoise (2, 48000 * 2, 0.25f, 17);
    StreamOptions options;
    options.beforeBlock = [&head] (int start)
    {
        head.samples = start - 4 * 48000;
        head.ppq = -8.0 + start / chainRate * 2.0; // two beats a second
    };
    const auto out = renderStream (*p, input, options);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    EXPECT_GT (peakOf (out, chainLatency, out.getNumSamples() - chainLatency), 0.05f);
    p->setPlayHead (nullptr);
}

// A project restored with learned curves and MATCH on: once the timer has fitted the band
// gains, the plug-in's response is what the fitted gains predict.
TEST (ChainModulesInPlugin, RestoredLearnedCurvesGiveThePredictedMatchResponse)
{
    auto p = makeNeutralProcessor();
    auto xml = state_testing::saveXml (*p);

    // A learned trend that is 4 dB too bright above 1 kHz and 3 dB heavy below 100 Hz.
    std::vector<float> trend ((size_t) LogFreqGrid::points), side ((size_t) LogFreqGrid::points);
    for (int i = 0; i < LogFreqGrid::points; ++i)
    {
        const float hz = LogFreqGrid::frequencyHz (i);
        trend[(size_t) i] =
            -4.0f * std::log2 (hz / 1000.0f) + (hz > 1000.0f ? 4.0f : 0.0f) + (hz < 100.0f ? 3.0f : 0.0f);
        side[(size_t) i] = trend[(size_t) i] - 12.0f;
    }
    xml->setAttribute ("resSpectrumDb", joinFloatList (trend));
    xml->setAttribute ("resTrendDb", joinFloatList (trend));
    xml->setAttribute ("resSideTrendDb", joinFloatList (side));
    state_testing::setParamInXml (*xml, "matchEnabled", 1.0);
    state_testing::setParamInXml (*xml, "matchAmount", 100.0);
    state_testing::restoreXml (*p, *xml);

    p->timerCallback();
    const auto gains = p->getMatchBandGains();
    float largest = 0.0f;
    for (float g : gains.mainDb)
        largest = std::max (largest, std::abs (g));
    ASSERT_GT (largest, 0.5f) << "the fit moved nothing";

    juce::AudioBuffer<float> impulse (2, 48000);
    impulse.clear();
    impulse.setSample (0, 1000, 1.0f);
    impulse.setSample (1, 1000, 1.0f);
    const auto out = renderStream (*p, impulse, { 512, {}, {} });

    for (double hz : { 50.0, 125.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 12000.0 })
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < 24000; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * hz * i / chainRate;
            const double x = out.getSample (0, 1000 + chainLatency + i - 2048);
            re += x * std::cos (phase);
            im -= x * std::sin (phase);
        }
        const float measured = (float) (10.0 * std::log10 (re * re + im * im));
        const float predicted = matchEqResponseDb (gains.mainDb, hz, chainRate, gains.thirdOctave);
        EXPECT_NEAR (measured, predicted, 0.2f) << hz << " Hz";
    }
}

// ctest-labels: threaded
