/*
 * Tests ResonanceCutter, a series of numbered cuts, each set by frequency, gain and Q, with an
 * optional dynamic mode and a LEARN capture that adds up mono and side power spectra. Most tests
 * take a cutter from preparedCutter, which prepares it at 48 kHz and switches it on. They then set
 * cuts by index, push audio through cutInBlocks, and measure the steady gain with cutterGainDb or
 * read each cut's meter. The capture tests drive the learn state from idle through learning to
 * stopped with startLearn, requestLearnStop, process and prepare. They check the sums against an
 * independent FFT and against analyseRecordingSpectrum. A final test counts heap allocations while
 * processing.
 */
#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/RecordingAnalysis.h"
#include "support/AllocationProbe.h"

#include "modules/ModuleTestUtils.h"
#include "support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{
constexpr double cutterRate = 48000.0;

// Held by pointer: the cutter's atomics make it neither copyable nor movable.
std::unique_ptr<ResonanceCutter> preparedCutter (int channels = 2, int blockSize = 512)
{
    auto r = std::make_unique<ResonanceCutter>();
    r->prepare ({ cutterRate, (juce::uint32) blockSize, (juce::uint32) channels });
    // The cutter is switched on here so the cuts take effect. Tests that need it off call
    // setEnabled(false) afterwards.
    r->setEnabled (true);
    return r;
}

juce::AudioBuffer<float> cutterSine (int channels, int samples, double hz, float amplitude = 0.5f)
{
    return signals::sine (channels, samples, cutterRate, hz, amplitude);
}

juce::AudioBuffer<float> whiteNoise (int channels, int samples, float peak, juce::int64 seed = 11)
{
    return signals::uniformNoise (channels, samples, peak, seed);
}

void cutInBlocks (ResonanceCutter& r, juce::AudioBuffer<float>& b, int blockSize = 512)
{
    // Processes in blocks of blockSize, so the filter and detector state must carry across block
    // boundaries.
    moduletest::processInBlocks (b, blockSize, [&r] (juce::AudioBuffer<float>& block) { r.process (block); });
}

// Steady-state gain of a sine at hz through the cutter (second half of one second).
double cutterGainDb (ResonanceCutter& r, double hz)
{
    // Makes one second of mono sine at 48 kHz.
    const int n = (int) cutterRate;
    auto b = cutterSine (1, n, hz);
    const auto in = b;
    cutInBlocks (r, b);
    double out = 0.0, ref = 0.0;
    // Only the second half is summed, which leaves out the filter's start-up transient. The
    // output-to-input energy ratio is a power ratio, hence the 10·log10: for example, half the
    // energy reads about -3 dB.
    for (int i = n / 2; i < n; ++i)
    {
        out += (double) b.getSample (0, i) * b.getSample (0, i);
        ref += (double) in.getSample (0, i) * in.getSample (0, i);
    }
    return 10.0 * std::log10 (out / ref);
}
} // namespace

// Each row sets cut index 2 on a mono cutter. The measured gain is gainDb times depth, with depth
// limited to 0..1.5, so depth 3 gives -18 dB just like depth 1.5. Cuts set below 20 Hz are
// measured at 20 Hz. Cuts set above 0.45 × 48000 = 21600 Hz are measured at 21600 Hz.
TEST (ResonanceCutter, StaticCutDepthAndClamps)
{
    struct Row
    {
        const char* label;
        float freqHz, gainDb, q, depth;
        double measureHz, expectedDb;
    };
    const Row rows[] = {
        { "-12 dB at 1 kHz, Q 4", 1000.0f, -12.0f, 4.0f, 1.0f, 1000.0, -12.0 },
        { "depth 150 % deepens by half", 1000.0f, -12.0f, 4.0f, 1.5f, 1000.0, -18.0 },
        { "depth beyond 150 % is 150 %", 1000.0f, -12.0f, 4.0f, 3.0f, 1000.0, -18.0 },
        { "depth 50 %", 1000.0f, -12.0f, 4.0f, 0.5f, 1000.0, -6.0 },
        { "a boost", 2000.0f, 6.0f, 2.0f, 1.0f, 2000.0, 6.0 },
        { "below 20 Hz designed at 20 Hz", 5.0f, -12.0f, 2.0f, 1.0f, 20.0, -12.0 },
        { "above 0.45 fs designed at 0.45 fs", 30000.0f, -12.0f, 2.0f, 1.0f, 21600.0, -12.0 },
    };
    for (const auto& r : rows)
    {
        auto cutter = preparedCutter (1);
        cutter->setDepth (r.depth);
        cutter->setCut (2, true, r.freqHz, r.gainDb, r.q);
        EXPECT_NEAR (cutterGainDb (*cutter, r.measureHz), r.expectedDb, 0.1) << r.label;
        // The meter reports the static cut as gain times the clamped depth, for example -12 × 0.5
        // = -6.
        EXPECT_NEAR (cutter->getCutMeterDb (2), r.gainDb * juce::jlimit (0.0f, 1.5f, r.depth), 1e-5) << r.label;
    }

    // Q outside 0.3..40 is clamped: the same samples as at the limit.
    const auto input = whiteNoise (2, 4096, 0.3f);
    // Runs the same noise through a fresh cutter at the given Q. Comparing the outputs sample by
    // sample shows whether two Q values give the same filter.
    const auto through = [&] (float q)
    {
        auto cutter = preparedCutter();
        cutter->setCut (0, true, 3000.0f, -9.0f, q);
        auto b = input;
        cutter->process (b);
        return b;
    };
    EXPECT_TRUE (moduletest::buffersEqual (through (100.0f), through (40.0f)));
    EXPECT_TRUE (moduletest::buffersEqual (through (0.01f), through (0.3f)));
    // Q 39 must differ from Q 40, so the equalities above cannot pass merely because Q has no
    // effect.
    EXPECT_FALSE (moduletest::buffersEqual (through (39.0f), through (40.0f)));
}

TEST (ResonanceCutter, InactiveCutsAndSwitchesLeaveTheSignal)
{
    const auto input = whiteNoise (2, 2048, 0.5f);

    struct Row
    {
        const char* label;
        bool enabled, on;
        float gainDb, depth;
    };
    // These are four ways to leave a cut inactive: gain times depth within 0.01 dB (-0.02 × 0.4 =
    // -0.008), depth 0, the cut off, or the whole cutter disabled. Each must pass the noise
    // bit-exact in both static and dynamic modes, report the cut inactive and show a meter of 0.
    for (const auto& r :
         { Row{ "gain x depth within 0.01 dB", true, true, -0.02f, 0.4f }, Row{ "depth 0", true, true, -12.0f, 0.0f },
           Row{ "cut off", true, false, -12.0f, 1.0f }, Row{ "RESO disabled", false, true, -12.0f, 1.0f } })
    {
        for (const bool dynamic : { false, true })
        {
            auto cutter = preparedCutter();
            cutter->setEnabled (r.enabled);
            cutter->setDynamic (dynamic);
            cutter->setDepth (r.depth);
            cutter->setCut (0, r.on, 1000.0f, r.gainDb, 4.0f);
            auto b = input;
            cutter->process (b);
            EXPECT_TRUE (moduletest::buffersEqual (b, input)) << r.label << (dynamic ? ", dynamic" : "");
            EXPECT_FALSE (cutter->isCutActive (0)) << r.label;
            EXPECT_EQ (cutter->getCutMeterDb (0), 0.0f) << r.label;
        }
    }

    // Unprepared, every switch on: the audio passes (and nothing hangs).
    ResonanceCutter unprepared;
    unprepared.setEnabled (true);
    unprepared.setDynamic (true);
    // Every switch is on, including a running capture, with no prepare call before process.
    unprepared.setCut (0, true, 1000.0f, -12.0f, 4.0f);
    unprepared.startLearn();
    auto b = input;
    unprepared.process (b);
    EXPECT_TRUE (moduletest::buffersEqual (b, input));

    // Cuts are in series.
    auto two = preparedCutter (1);
    // Two -6 dB cuts with the same frequency and Q on indices 0 and 5 must add up to -12 dB.
    two->setCut (0, true, 1000.0f, -6.0f, 4.0f);
    two->setCut (5, true, 1000.0f, -6.0f, 4.0f);
    EXPECT_NEAR (cutterGainDb (*two, 1000.0), -12.0, 0.05);
}

TEST (ResonanceCutter, DynamicCutAmount)
{
    struct Row
    {
        float excessDb, maxCutDb, expected;
    };
    // An excess of up to 3 dB cuts nothing, 4.5 dB cuts 2.25 dB, and 6 and 10 dB cut by that
    // amount. The cut is capped at maxCutDb, so an excess of 10 with a maximum of 6 gives 6.
    for (const auto& r :
         { Row{ -5.0f, 6.0f, 0.0f }, Row{ 2.0f, 6.0f, 0.0f }, Row{ 3.0f, 6.0f, 0.0f }, Row{ 4.5f, 6.0f, 2.25f },
           Row{ 6.0f, 12.0f, 6.0f }, Row{ 10.0f, 12.0f, 10.0f }, Row{ 10.0f, 6.0f, 6.0f } })
        EXPECT_FLOAT_EQ (ResonanceCutter::dynamicCutDb (r.excessDb, r.maxCutDb), r.expected)
            << "excess " << r.excessDb << " dB, at most " << r.maxCutDb;

    // A flat spectrum gives the detectors no excess.
    for (const float q : { 0.5f, 0.7f, 4.0f, 40.0f })
    {
        // For Q 4 this is 10·log10(1/(4/0.7 − 1)) = 10·log10(1/4.714), about -6.7 dB. Q 0.5 and
        // 0.7 fall under the 1.5 floor and give 10·log10(2), about 3.0 dB.
        const float ratioDb = 10.0f * std::log10 (1.0f / (std::max (q / 0.7f, 1.5f) - 1.0f));
        EXPECT_FLOAT_EQ (ResonanceCutter::flatSpectrumExcessOffsetDb (q), ratioDb) << "Q " << q;
    }
}

TEST (ResonanceCutter, DynamicCutsFollowTheResonance)
{
    // Makes a dynamic cutter and can fill cuts 0 to otherCuts-1 with -20 dB cuts at the same 1
    // kHz. It sets cut 6 as given and returns cut 6's meter after the whole input.
    const auto meterAfter = [] (const juce::AudioBuffer<float>& input, float q, float gainDb, int otherCuts = 0)
    {
        auto cutter = preparedCutter();
        cutter->setDynamic (true);
        for (int k = 0; k < otherCuts; ++k)
            cutter->setCut (k, true, 1000.0f, -20.0f, 8.0f);
        cutter->setCut (6, true, 1000.0f, gainDb, q);
        auto b = input;
        cutInBlocks (*cutter, b);
        return cutter->getCutMeterDb (6);
    };

    // A pure tone stands far out of its surroundings: the full cut, and never more.
    EXPECT_FLOAT_EQ (meterAfter (cutterSine (2, 24000, 1000.0), 4.0f, -6.0f), -6.0f);
    auto cut = preparedCutter (1);
    cut->setDynamic (true);
    cut->setCut (0, true, 1000.0f, -6.0f, 4.0f);
    EXPECT_NEAR (cutterGainDb (*cut, 1000.0), -6.0, 0.1);

    // White noise has no resonance: (almost) nothing is cut->
    const auto noise = whiteNoise (2, 48000, 0.5f);
    EXPECT_GT (meterAfter (noise, 4.0f, -12.0f), -0.5f);

    // The flat-spectrum offset uses the unclamped Q: a Q of 100 (designed at 40) sees excess in
    // plain noise that a Q of 40 does not.
    EXPECT_LT (meterAfter (noise, 100.0f, -12.0f), meterAfter (noise, 40.0f, -12.0f) - 0.5f);

    // Every detector listens to the block's input, not to what earlier cuts left of it.
    auto mixed = noise;
    const auto tone = cutterSine (2, 48000, 1000.0, 0.2f);
    for (int c = 0; c < 2; ++c)
        mixed.addFrom (c, 0, tone, c, 0, 48000);
    const float alone = meterAfter (mixed, 4.0f, -12.0f);
    EXPECT_LT (alone, -1.0f);
    // Three extra -20 dB cuts at 1 kHz sit ahead of cut 6, yet cut 6's meter must be exactly the
    // same as without them.
    EXPECT_EQ (meterAfter (mixed, 4.0f, -12.0f, 3), alone);

    // A boost stays static in dynamic mode.
    auto boost = preparedCutter (1);
    boost->setDynamic (true);
    boost->setCut (0, true, 2000.0f, 6.0f, 2.0f);
    EXPECT_NEAR (cutterGainDb (*boost, 2000.0), 6.0, 0.1);
    // In dynamic mode a boost's meter must equal its set gain exactly.
    EXPECT_EQ (boost->getCutMeterDb (0), 6.0f);
}

TEST (ResonanceCutter, CaptureCountsMusicAndStopsAfterThirtySeconds)
{
    auto cutter = preparedCutter (2);
    cutter->setEnabled (false); // LEARN captures whether RESO runs or not
    ASSERT_TRUE (cutter->startLearn());
    EXPECT_FALSE (cutter->startLearn()) << "a start while learning does nothing";

    // Silence neither counts nor adds to the sums.
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    cutInBlocks (*cutter, silence);
    EXPECT_EQ (cutter->getFramesCounted(), 0);
    // Bin 100 of the mono sum stays at exactly zero.
    EXPECT_EQ (cutter->getMonoPowerSum()[100], 0.0);

    // 352 frames of 4096 at 48 kHz are the first to reach 30 s.
    auto music = whiteNoise (2, 48000, 0.5f);
    int blocks = 0;
    // Feeds one second of noise in 480-sample blocks per pass until the capture stops itself. The
    // cap of 40 passes makes a capture that never stops fail instead of looping forever. At 4096
    // samples, 351 frames are 29.95 s and 352 frames are 30.04 s.
    while (cutter->getLearnState() == LearnState::learning && blocks < 40)
    {
        cutInBlocks (*cutter, music, 480);
        ++blocks;
    }
    EXPECT_EQ (cutter->getLearnState(), LearnState::stopped);
    EXPECT_EQ (cutter->getFramesCounted(), 352);
    EXPECT_GT (cutter->getMonoPowerSum()[1000], 0.0);

    // A stop request is honoured at the next block; prepare abandons a capture.
    auto stopped = preparedCutter (1);
    stopped->startLearn();
    stopped->requestLearnStop();
    // The request alone leaves the state at learning. The next process call is what stops it.
    EXPECT_EQ (stopped->getLearnState(), LearnState::learning);
    auto block = whiteNoise (1, 64, 0.5f);
    stopped->process (block);
    EXPECT_EQ (stopped->getLearnState(), LearnState::stopped);
    stopped->startLearn();
    // Calling prepare during a capture returns the state to idle.
    stopped->prepare ({ cutterRate, 64, 1 });
    EXPECT_EQ (stopped->getLearnState(), LearnState::idle);
}

TEST (ResonanceCutter, CaptureSumsAreTheFramesPowerSpectra)
{
    // One frame of different left and right noise: the sums equal the power spectra of the
    // windowed mono and side frames, computed here independently.
    auto cutter = preparedCutter (2);
    cutter->startLearn();
    auto frame = whiteNoise (2, 8192, 0.5f, 5);
    juce::AudioBuffer<float> right = whiteNoise (1, 8192, 0.5f, 6);
    frame.copyFrom (1, 0, right, 0, 0, 8192);
    auto copy = frame;
    cutInBlocks (*cutter, copy, 100);
    ASSERT_EQ (cutter->getFramesCounted(), 1);

    // FFT order 13 means 8192 points, matching the frame. The buffer is twice the frame length, as
    // the real-only transform needs. The interleaved output puts bin k's real and imaginary parts
    // at 2k and 2k+1, up to bin 4096.
    juce::dsp::FFT fft (13);
    for (const bool side : { false, true })
    {
        std::vector<float> work (16384, 0.0f);
        for (int i = 0; i < 8192; ++i)
        {
            const float l = frame.getSample (0, i), r = frame.getSample (1, i);
            // Applies a periodic Hann window over the 8192-sample frame.
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / 8192.0);
            work[(size_t) i] = (float) ((side ? (l - r) * 0.5 : (l + r) * 0.5) * w);
        }
        fft.performRealOnlyForwardTransform (work.data(), true);
        const auto& sums = side ? cutter->getSidePowerSum() : cutter->getMonoPowerSum();
        for (int k : { 0, 1, 17, 1000, 4095, 4096 })
        {
            const double power = (double) work[(size_t) (2 * k)] * work[(size_t) (2 * k)]
                                 + (double) work[(size_t) (2 * k + 1)] * work[(size_t) (2 * k + 1)];
            // The tolerance is 0.1 % relative plus a tiny absolute term, so bins near zero do not
            // fail on rounding.
            EXPECT_NEAR (sums[(size_t) k], power, 1e-3 * power + 1e-6) << (side ? "side" : "mono") << " bin " << k;
        }
    }

    // A mono input has a silent side.
    auto mono = preparedCutter (1);
    mono->startLearn();
    auto one = whiteNoise (1, 8192, 0.5f);
    mono->process (one);
    ASSERT_EQ (mono->getFramesCounted(), 1);
    for (const double s : mono->getSidePowerSum())
        ASSERT_EQ (s, 0.0);
}

TEST (ResonanceCutter, LearnFindsAResonanceInPinkNoise)
{
    // Pink noise, the same in both channels, with a +10 dB, Q 8 peak at 3 kHz.
    const int n = (int) cutterRate * 10;
    juce::AudioBuffer<float> music (2, n);
    const auto pink = signals::pinkNoisePerChannel (1, n, 1234);
    for (int c = 0; c < 2; ++c)
        music.copyFrom (c, 0, pink.getReadPointer (0), n, 0.05f);
    juce::dsp::IIR::Filter<float> peak;
    // The peak filter's gain is linear: 3.1622777 is 10^(10/20), the +10 dB named above.
    peak.coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (cutterRate, 3000.0f, 8.0f, 3.1622777f);
    for (int c = 0; c < 2; ++c)
    {
        peak.reset();
        for (int i = 0; i < n; ++i)
            music.setSample (c, i, peak.processSample (music.getSample (c, i)));
    }

    auto cutter = preparedCutter (2);
    cutter->startLearn();
    cutInBlocks (*cutter, music);
    // Asks for a stop once the music has played. One more single-sample process call carries it
    // out.
    cutter->requestLearnStop();
    juce::AudioBuffer<float> last (2, 1);
    last.clear();
    cutter->process (last);
    ASSERT_EQ (cutter->getLearnState(), LearnState::stopped);
    EXPECT_GE (cutter->getFramesCounted(), 110);

    const auto analysis = analyseRecordingSpectrum (cutter->getMonoPowerSum(), cutter->getFramesCounted(), cutterRate);
    ASSERT_TRUE (analysis.valid);
    ASSERT_EQ (analysis.resonanceCount, 1);
    // Measures the distance from 3 kHz in grid steps, with 479 steps over three decades. The
    // resonance found must lie within one step.
    const double steps = 479.0 * std::log10 (analysis.resonances[0].freqHz / 3000.0) / 3.0;
    EXPECT_LE (std::abs (steps), 1.0) << analysis.resonances[0].freqHz << " Hz";
    // The reported gain for the +10 dB peak must be below -5 dB.
    EXPECT_LT (analysis.resonances[0].gainDb, -5.0f);
}

TEST (ResonanceCutter, AudioThreadAllocatesNothing)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";

    auto cutter = preparedCutter (2, 256);
    cutter->setDynamic (true);
    for (int k = 0; k < ResonanceCutter::numCuts; ++k)
        cutter->setCut (k, true, 300.0f * (float) (k + 1), k == 3 ? 4.0f : -8.0f, 6.0f);
    cutter->startLearn();
    auto music = whiteNoise (2, 256, 0.5f);

    allocationprobe::ScopedCount count;
    for (int block = 0; block < 100; ++block) // several capture frames, dynamic cuts, a redesign
    {
        if (block == 50)
            cutter->setDepth (0.7f);
        cutter->process (music);
    }
    EXPECT_EQ (count.count(), 0);
    // A positive frame count confirms that the capture actually ran within the counted blocks: 100
    // × 256 samples span several 4096-sample frames.
    EXPECT_GT (cutter->getFramesCounted(), 0);
}
