/*
 * Tests the processor's host-facing surface: name and program list, bypass parameter, accepted bus
 * layouts, default chain order and band Q, and the reported latency at each sample rate. It also
 * checks that the latency compensator pads the active stages' delay up to that reported latency
 * and crossfades when stages switch. Further tests check that impulses leave at the reported
 * latency, that odd blocks and repeated prepares are survived, and that bad input samples stay
 * bounded. Each test makes fresh processors, sets parameters through setParam and runs blocks.
 */
#include "air/AirTestUtils.h"
#include "support/MaximizerShape.h"
#include "support/ProcessorFixture.h"
#include "support/ProcessorProbe.h"
#include "support/ReportedLatency.h"

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::measureImpulseDelay;
using testing_support::setParam;

namespace
{
std::unique_ptr<PlenwickAudioProcessor> makeProcessor() { return std::make_unique<PlenwickAudioProcessor>(); }

// Every switch that adds latency to the current settings turned on.
void enableEveryLatencyStage (PlenwickAudioProcessor& p)
{
    for (auto* id : { "tgEnabled", "scLimit", "maxEnabled", "airEnabled", "airDrHd" })
        setParam (p.apvts, id, 1.0f);
    setParam (p.apvts, "maxMbMode", 1.0f);
    setParam (p.apvts, "maxMultiband", 50.0f);
    setParam (p.apvts, "maxDirt", 0.0f);
    setParam (p.apvts, "maxMode", 1.0f);
}

// Processes one silent block, which is what makes the compensator choose its delay after a
// prepare.
void runOneBlock (PlenwickAudioProcessor& p, int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (PlenwickAudioProcessor, IdentityAndPrograms)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "Orvel Brask");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 1);

    // The one program a host lists has a name; there is no other.
    EXPECT_EQ (p->getProgramName (0), "Orvel Brask");
    // Negative and out-of-range program indices all leave program 0 current, and every index other
    // than 0 has an empty name.
    for (int index : { -1, 0, 1, 5 })
    {
        p->setCurrentProgram (index);
        EXPECT_EQ (p->getCurrentProgram(), 0);
        if (index != 0)
        {
            EXPECT_TRUE (p->getProgramName (index).isEmpty());
        }
    }
}

TEST (PlenwickAudioProcessor, OurBypassSwitchIsTheHostBypass)
{
    auto p = makeProcessor();
    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, p->apvts.getParameter ("bypass"));
    EXPECT_EQ (bypass->getName (64), "Bypass");
}

TEST (PlenwickAudioProcessor, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
        const char* label;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono/mono" },
        { Set::stereo(), Set::stereo(), true, "stereo/stereo" },
        { Set::mono(), Set::stereo(), false, "mono/stereo" },
        { Set::stereo(), Set::mono(), false, "stereo/mono" },
        { Set::create5point1(), Set::create5point1(), false, "5.1" },
        { Set::disabled(), Set::stereo(), false, "no input" },
        { Set::stereo(), Set::disabled(), false, "no output" },
    };

    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), c.accepted) << c.label;
    }

    // With no layout set, the processor opens stereo in and stereo out.
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}

TEST (PlenwickAudioProcessor, FreshInstanceHasDefaultChainOrderAndBandQ)
{
    auto p = makeProcessor();
    // Thirteen stages in this default order, with every one of the 21 bands at Q 1.2.
    const ChainOrderList expected{ 0, 1, 2, 8, 3, 4, 7, 9, 5, 6, 10, 11, 12 };
    EXPECT_EQ (p->getChainOrder(), expected);
    for (int b = 0; b < 21; ++b)
        EXPECT_FLOAT_EQ (p->getBandQ (b), 1.2f) << "band " << b;

    // The knobs are rewritten from the (empty) row of the current Analog EQ preset: the middle.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (p->apvts.getRawParameterValue ("aeqKnob" + juce::String (k))->load(), 0.0f);
}

TEST (PlenwickAudioProcessor, ReportedLatencyPerSampleRate)
{
    struct Case
    {
        double rate;
        int latency, ring, fade;
    };
    // The ring size is 16384 up to 96 kHz and 32768 at 192 kHz, where the latency of 27372 exceeds
    // 16384. The fade length is a hundredth of the rate, 10 ms: 441 at 44.1 kHz and 1920 at 192
    // kHz. The delay stays -1 until a block has run.
    const Case cases[] = { { 44100.0, reportedLatency44k, 16384, 441 },
                           { 48000.0, reportedLatency48k, 16384, 480 },
                           { 88200.0, 15634, 16384, 882 },
                           { 96000.0, reportedLatency96k, 16384, 960 },
                           { 192000.0, 27372, 32768, 1920 } };

    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        p->prepareToPlay (c.rate, 512);
        EXPECT_EQ (p->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (p->getLatencyCompensator().getRingSize(), c.ring) << c.rate;
        EXPECT_EQ (p->getLatencyCompensator().getFadeLength(), c.fade) << c.rate;
        EXPECT_EQ (p->getLatencyCompensator().getCurrentDelay(), -1) << c.rate;
    }

    // The reported value does not depend on which stages are switched on.
    enableEveryLatencyStage (*p);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->getLatencySamples(), reportedLatency48k);
}

TEST (PlenwickAudioProcessor, CompensatorAddsWhatActiveStagesDoNotDelay)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    runOneBlock (*p, 2, 512);
    // With default settings the active stages delay 2048 samples, so the compensator adds the
    // rest. No fade runs from the unset -1 state.
    EXPECT_EQ (p->getLatencyCompensator().getCurrentDelay(), reportedLatency48k - 2048);
    EXPECT_EQ (p->getLatencyCompensator().getFadeRemaining(), 0);

    auto q = makeProcessor();
    enableEveryLatencyStage (*q);
    q->prepareToPlay (48000.0, 512);
    runOneBlock (*q, 2, 512);
    // With every latency stage on, the stages fill the whole reported latency and the compensator
    // adds nothing.
    EXPECT_EQ (q->getLatencyCompensator().getCurrentDelay(), 0);
}

TEST (PlenwickAudioProcessor, ImpulseComesOutAtTheReportedLatency)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> params;
        int channels, block;
    };
    const Case cases[] = {
        { "defaults", {}, 2, 512 },
        { "defaults, block 1", {}, 2, 1 },
        { "defaults, odd block", {}, 2, 333 },
        { "mono", {}, 1, 480 },
        { "bypass", { { "bypass", 1.0f } }, 2, 512 },
        { "trans + limit", { { "tgEnabled", 1.0f }, { "scLimit", 1.0f } }, 2, 256 },
        { "maximizer clean + dirt", { { "maxEnabled", 1.0f }, { "maxMode", 1.0f }, { "maxDirt", 3.0f } }, 2, 512 },
        { "maximizer multiband punch",
          { { "maxEnabled", 1.0f }, { "maxMbMode", 1.0f }, { "maxMultiband", 40.0f } },
          2,
          64 },
        { "air, HD off", { { "airEnabled", 1.0f }, { "airDrHd", 0.0f } }, 2, 512 },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        if (c.channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (p->setBusesLayout (mono));
        }
        for (const auto& [id, value] : c.params)
            setParam (p->apvts, id, value);

        p->prepareToPlay (48000.0, c.block);
        // Maximizer cases are measured by where the output peaks rather than by the shape of the
        // response.
        const bool maximizerOn = std::any_of (c.params.begin(), c.params.end(),
                                              [] (const auto& v) { return v.first == std::string ("maxEnabled"); });
        if (!maximizerOn)
        {
            // At rest AIR is an allpass (its de-exciter's bands summed, crossover at the default
            // 5 kHz, and its low-pass below Nyquist): the impulse leaves spread from the latency on.
            const bool air = p->apvts.getRawParameterValue ("airEnabled")->load() > 0.5f && c.channels == 2;
            const auto shape = air ? airtest::restingResponse (48000.0, 5000.0, 64, true) : std::vector<double>{ 1.0 };
            EXPECT_EQ (measureImpulseDelay (*p, c.channels, c.block, 12000, shape), reportedLatency48k) << c.label;
            continue;
        }

        // The maximizer's five-band split is an all-pass, so its impulse response has no single
        // sample at the latency: a small impulse (every stage linear) must peak where it peaks
        // leaving the maximizer alone.
        constexpr float small = 0.001f;
        juce::AudioBuffer<float> in (c.channels, 12000);
        in.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            in.setSample (ch, 0, small);
        juce::MidiBuffer midi;
        // Processes in place through views of the given block length; the last view may be
        // shorter.
        for (int start = 0; start < in.getNumSamples(); start += c.block)
        {
            juce::AudioBuffer<float> view (in.getArrayOfWritePointers(), c.channels, start,
                                           std::min (c.block, in.getNumSamples() - start));
            p->processBlock (view, midi);
        }
        // Finds the largest output sample on channel 0, the first one if there is a tie.
        int largest = 0;
        for (int i = 0; i < in.getNumSamples(); ++i)
            if (std::abs (in.getSample (0, i)) > std::abs (in.getSample (0, largest)))
                largest = i;
        const auto& maximizer = PlenwickAudioProcessorProbe{ *p }.maximizer();
        const int shape = testing_support::maximizerArrivalOffset (maximizer.getSettings(), 48000.0, small,
                                                                   testing_support::isLargest);
        // The peak must sit at the reported latency plus the maximizer's own offset to its peak.
        EXPECT_EQ (largest, reportedLatency48k + shape) << c.label;
    }
}

TEST (PlenwickAudioProcessor, SwitchingStagesCrossfadesTheCompensator)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    runOneBlock (*p, 2, 512);
    const int before = p->getLatencyCompensator().getCurrentDelay();

    setParam (p->apvts, "maxEnabled", 1.0f);
    runOneBlock (*p, 2, 100);
    const auto& lc = p->getLatencyCompensator();
    EXPECT_EQ (lc.getPreviousDelay(), before);
    EXPECT_EQ (lc.getCurrentDelay(), before - 14); // the maximizer's punch limiter look-ahead
    // The fade is 480 samples (10 ms at 48 kHz), and 100 have run.
    EXPECT_EQ (lc.getFadeRemaining(), 480 - 100);

    // A second change during the fade keeps fading out from the first tap, at full length.
    setParam (p->apvts, "maxEnabled", 0.0f);
    setParam (p->apvts, "tgEnabled", 1.0f);
    runOneBlock (*p, 2, 10);
    EXPECT_EQ (lc.getPreviousDelay(), before);
    // The transient stage's delay is 3072. The fade keeps fading out from the first tap and starts
    // again at 480, 10 of which have run.
    EXPECT_EQ (lc.getCurrentDelay(), before - 3072);
    EXPECT_EQ (lc.getFadeRemaining(), 480 - 10);
}

TEST (PlenwickAudioProcessor, SurvivesOddBlocksAndRepeatedPrepare)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 4096);
    // A zero-length block must be handled, and so must rate changes, a release and a one-sample
    // block at 192 kHz.
    runOneBlock (*p, 2, 0);
    runOneBlock (*p, 2, 4096);
    p->prepareToPlay (22050.0, 16);
    runOneBlock (*p, 2, 16);
    p->releaseResources();
    p->prepareToPlay (192000.0, 1);
    runOneBlock (*p, 2, 1);
    EXPECT_EQ (p->getLatencySamples(), 27372);
}

// Non-finite and absurd input samples enter as silence or +-10000, so they neither stick in the
// stages nor reach the output as anything but a bounded value; what follows is untouched (to the
// spectral stage's round-trip precision).
TEST (PlenwickAudioProcessor, BadInputSamplesDoNotStick)
{
    auto p = makeProcessor();
    // Auto gain is off so the output follows the delayed input.
    setParam (p->apvts, "autoGainEnabled", 0.0f);
    p->prepareToPlay (48000.0, 512);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    juce::AudioBuffer<float> signal (2, 24000);
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const float v = 0.25f * (float) std::sin (0.05 * i);
        signal.setSample (0, i, v);
        signal.setSample (1, i, -v);
    }
    const float bad[] = { nan, inf, -inf, 1.0e30f };
    // Channel 0 gets NaN at 100 and -inf at 102; channel 1 gets +inf at 101 and 1e30 at 103.
    for (int k = 0; k < 4; ++k)
        signal.setSample (k % 2, 100 + k, bad[k]);

    auto out = signal;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start,
                                       std::min (512, out.getNumSamples() - start));
        p->processBlock (view, midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float y = out.getSample (c, i);
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 10000.0f) << c << ":" << i << " = " << y;
            // The input sample that this output sample carries, given the latency.
            const int from = i - reportedLatency48k;
            // The +-10000 spike's round-trip error reaches the frames around it.
            if (from > 103 + 2048)
            {
                ASSERT_NEAR (y, signal.getSample (c, from), 1.0e-5f) << c << ":" << i;
            }
        }
    // The 1e30 input comes out clamped to 10000 at its place after the latency.
    EXPECT_NEAR (out.getSample (1, 103 + reportedLatency48k), 10000.0f, 0.1f);
}
