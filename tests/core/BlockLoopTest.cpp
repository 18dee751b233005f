#include "air/AirTestUtils.h"
#include "support/MaximizerShape.h"
#include "support/ProcessorProbe.h"
#include "support/ReportedLatency.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace testing_support;

namespace
{
std::unique_ptr<PlenwickAudioProcessor> makeProcessorAt (int channels, double rate, int block)
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    setChannelCount (*p, channels);
    p->prepareToPlay (rate, block);
    return p;
}

// Every stage that processes neutral: nothing but the latency stays.
void makeNeutral (PlenwickAudioProcessor& p) { setParam (p.apvts, "autoGainEnabled", 0.0f); }

// Gives the chain modules that do nothing at their defaults something to hold: RESO cuts only
// where a cut is on, MATCH only where a band has a gain.
void giveModulesWork (PlenwickAudioProcessor& p)
{
    for (auto* cut : { "resOn0", "resOn3" })
        setParam (p.apvts, cut, 1.0f);
    for (int band = 0; band < 10; ++band)
        PlenwickAudioProcessorProbe{ p }.setMatchBandGain (band, 9.0f, 0.0f);
}

// Every stage that adds latency on, each set so that it stays linear (TRANS at ratio 1 with no
// transient boost), so that impulses keep their height.
void enableEveryLatencyStageLinearly (PlenwickAudioProcessor& p)
{
    for (auto* id : { "tgEnabled", "scLimit", "maxEnabled", "maxMbMode", "airEnabled", "airDrHd", "maxMode" })
        setParam (p.apvts, id, 1.0f);
    setParam (p.apvts, "maxMultiband", 50.0f);
    setParam (p.apvts, "maxDirt", 3.0f);
    setParam (p.apvts, "scCompUp", 1.0f);
    setParam (p.apvts, "scTransient", 0.0f);
}

// Impulses this small stay in the linear range of every stage: under the limiters' knees, the
// DIRT curve's straight part and the band trim's thresholds, and too quiet for the maximizer's
// loudness gate, so its drive stays at 0 dB.
constexpr float linearImpulse = 0.001f;

// Silence with impulses on every channel at the given positions.
juce::AudioBuffer<float> impulses (int channels, int length, const std::vector<int>& at, float height = 1.0f)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int pos : at)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, pos, height);
    return b;
}

std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out (a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

// The shape a small impulse leaves with, per unit of input, from the latency on. At rest AIR is
// an allpass (its de-exciter's bands summed, at the crossover parameter's default of 5 kHz, and
// its low-pass just below Nyquist): in stereo an impulse comes out spread over a few samples;
// mono passes AIR by. The maximizer's five-band split is an allpass too; its response is taken
// from a maximizer with the settings the current parameters give.
std::vector<double> impulseShape (PlenwickAudioProcessor& p, double rate, int channels, bool air)
{
    std::vector<double> shape{ 1.0 };
    if (air && channels >= 2)
        shape = airtest::restingResponse (rate, 5000.0, 64, true);

    BlockParameters parameters;
    parameters.resolve (p.apvts);
    const auto maximizer = makeMaximizerSettings (parameters);
    if (maximizer.enabled)
        shape = convolve (shape, testing_support::maximizerImpulseResponse (maximizer, rate, linearImpulse, 64));
    return shape;
}

// Sends one small impulse after a stretch of silence and returns its delay: where the output,
// folded with the shape the impulse leaves with, peaks (and passes half the shape's energy). An
// allpass's response is orthogonal to its own shifts, so the fold gathers a spread impulse back
// into one peak at its pure delay. The silence is longer than the latency, so that a change of
// the compensator's delay just before has settled.
int impulseDelayFromHere (PlenwickAudioProcessor& p, int channels, int block,
                          const std::vector<double>& shape = { 1.0 })
{
    const int latency = p.getLatencySamples();
    const int settle = latency + 2 * block + p.getLatencyCompensator().getFadeLength();
    const int span = (int) shape.size();
    double energy = 0.0;
    for (double v : shape)
        energy += v * v;

    auto input = impulses (channels, settle + latency + 2 * block + span, { settle }, linearImpulse);
    const auto out = renderStream (p, input, { block, {}, {} });
    int best = -1;
    double bestFold = 0.5 * linearImpulse * energy; // at least half the impulse's energy
    for (int i = settle; i + span <= out.getNumSamples(); ++i)
    {
        double folded = 0.0;
        for (int j = 0; j < span; ++j)
            folded += out.getSample (0, i + j) * shape[(size_t) j];
        if (std::abs (folded) > bestFold)
        {
            bestFold = std::abs (folded);
            best = i - settle;
        }
    }
    return best;
}

struct LatencySwitches
{
    bool trans, limit, max, clean, bandPunch, multiband, dirt, air, hd;

    static LatencySwitches fromBits (int bits)
    {
        const auto bit = [bits] (int n) { return (bits >> n & 1) != 0; };
        return { bit (0), bit (1), bit (2), bit (3), bit (4), bit (5), bit (6), bit (7), bit (8) };
    }

    void apply (PlenwickAudioProcessor& p) const
    {
        setParam (p.apvts, "tgEnabled", trans ? 1.0f : 0.0f);
        setParam (p.apvts, "scLimit", limit ? 1.0f : 0.0f);
        setParam (p.apvts, "maxEnabled", max ? 1.0f : 0.0f);
        setParam (p.apvts, "maxMode", clean ? 1.0f : 0.0f);
        setParam (p.apvts, "maxMbMode", bandPunch ? 1.0f : 0.0f);
        setParam (p.apvts, "maxMultiband", multiband ? 50.0f : 0.0f);
        setParam (p.apvts, "maxDirt", dirt ? 3.0f : -0.5f);
        setParam (p.apvts, "airEnabled", air ? 1.0f : 0.0f);
        setParam (p.apvts, "airDrHd", hd ? 1.0f : 0.0f);
        // TRANS at ratio 1 with no transient boost is linear: the impulse keeps its height.
        setParam (p.apvts, "scCompUp", 1.0f);
        setParam (p.apvts, "scTransient", 0.0f);
    }
};
} // namespace

// The switches that change a stage's latency, mono and stereo: the impulse always leaves at the
// reported latency. Here each switch alone, none and all at three rates; the end-to-end suite
// runs all 512 combinations through the bundle.
TEST (BlockLoop, ImpulseLeavesAtTheReportedLatencyForEveryLatencyCombination)
{
    struct Rate
    {
        double hz;
        int latency;
    };
    for (const Rate rate : { Rate{ 48000.0, reportedLatency48k }, Rate{ 44100.0, reportedLatency44k },
                             Rate{ 96000.0, reportedLatency96k } })
    {
        for (int channels : { 1, 2 })
        {
            auto p = makeProcessorAt (channels, rate.hz, 512);
            ASSERT_EQ (p->getLatencySamples(), rate.latency);

            std::vector<int> combos;
            for (int bits = 0; bits < 512; ++bits)
                if (bits == 0 || bits == 511 || juce::isPowerOfTwo (bits))
                    combos.push_back (bits);

            for (int bits : combos)
            {
                const auto switches = LatencySwitches::fromBits (bits);
                switches.apply (*p);
                EXPECT_EQ (impulseDelayFromHere (*p, channels, 512, impulseShape (*p, rate.hz, channels, switches.air)),
                           rate.latency)
                    << rate.hz << " Hz, " << channels << " channel(s), switches 0x" << std::hex << bits;
            }
        }
    }
}

// The rest of the block loop's promises, on one rate and both layouts.
class BlockLoopLayout : public ::testing::TestWithParam<int>
{
protected:
    int channels = GetParam();
};

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, BlockLoopLayout, ::testing::Values (1, 2),
                          [] (const auto& param) { return param.param == 1 ? "mono" : "stereo"; });

// With nothing processing, the plug-in is a pure delay of the reported latency.
TEST_P (BlockLoopLayout, NeutralSettingsGiveTheInputDelayedByTheLatency)
{
    for (int block : { 1, 333, 512, 2048 })
    {
        auto p = makeProcessorAt (channels, 48000.0, 512);
        makeNeutral (*p);
        const auto input = makeNoise (channels, 30000, 0.5f, 11);
        const auto out = renderStream (*p, input, { block, {}, {} });
        EXPECT_LT (maxDelayedError (input, out, reportedLatency48k, 0, out.getNumSamples()), 1.0e-6f)
            << "block " << block;
    }
}

// Either bypass switched while audio plays: with every stage neutral the output stays the
// delayed input throughout; with every latency stage on, impulses away from the switch still
// leave at the latency and silence afterwards stays silent.
TEST_P (BlockLoopLayout, SwitchingEitherBypassKeepsTheTiming)
{
    for (const bool hostBypass : { false, true })
    {
        const auto label = hostBypass ? "host bypass" : "bypass parameter";
        const int on = 30720, off = 61440;

        auto neutral = makeProcessorAt (channels, 48000.0, 512);
        makeNeutral (*neutral);
        const auto noise = makeNoise (channels, 90000, 0.25f, 5);
        StreamOptions options;
        options.blockSize = 512;
        auto* target = neutral.get();
        options.beforeBlock = [&] (int start)
        {
            if (!hostBypass)
                setParam (target->apvts, "bypass", start >= on && start < off ? 1.0f : 0.0f);
        };
        options.hostBypass = [&] (int start) { return hostBypass && start >= on && start < off; };
        const auto neutralOut = renderStream (*neutral, noise, options);
        EXPECT_LT (maxDelayedError (noise, neutralOut, reportedLatency48k, 0, neutralOut.getNumSamples()), 1.0e-6f)
            << label;

        auto busy = makeProcessorAt (channels, 48000.0, 512);
        makeNeutral (*busy);
        enableEveryLatencyStageLinearly (*busy);
        target = busy.get();
        std::vector<int> positions;
        for (int pos = 1000; pos < 80000; pos += 3000)
            positions.push_back (pos);
        const auto input = impulses (channels, 100000, positions, linearImpulse);
        const auto out = renderStream (*busy, input, options);
        const auto processedShape = impulseShape (*busy, 48000.0, channels, true);

        for (int pos : positions)
        {
            if (std::abs (pos - on) <= reportedLatency48k || std::abs (pos - off) <= reportedLatency48k)
                continue;
            // AIR and the maximizer (skipped while bypassed) spread the impulse by their resting
            // allpasses; an impulse a sample early or late would fail.
            const bool bypassed = pos > on && pos < off;
            const std::vector<double> shape = bypassed ? std::vector<double>{ 1.0 } : processedShape;
            int bestLag = -100;
            double bestFold = 0.0;
            for (int lag = -8; lag <= 8; ++lag)
            {
                double folded = 0.0;
                for (size_t j = 0; j < shape.size(); ++j)
                    folded += out.getSample (0, pos + reportedLatency48k + lag + (int) j) * shape[j];
                if (std::abs (folded) > bestFold)
                {
                    bestFold = std::abs (folded);
                    bestLag = lag;
                }
            }
            EXPECT_EQ (bestLag, 0) << label << ", impulse at " << pos;
        }

        // After the last impulse (and AIR's ringing, and the random-phase noise its de-ringer adds
        // across a whole 4096-sample frame) has left, silence in gives silence out.
        const int quiet = 79000 + reportedLatency48k + 4096 + 4000;
        EXPECT_LT (peakOf (out, quiet, 100000 - quiet), 1.0e-6f * linearImpulse) << label;
    }
}

// A stage or chain module switched off while full of noise and on again after a second of silence
// plays silence: it never replays what it held before.
TEST_P (BlockLoopLayout, StagesSwitchedOnAgainDoNotReplayOldAudio)
{
    struct Case
    {
        const char* label;
        const char* parameter; // null: the host's bypass
        float onValue, offValue;
    };
    const Case cases[] = {
        { "TRANS", "tgEnabled", 1.0f, 0.0f },        { "maximizer", "maxEnabled", 1.0f, 0.0f },
        { "AIR", "airEnabled", 1.0f, 0.0f },         { "bypass", "bypass", 0.0f, 1.0f },
        { "host bypass", nullptr, 0.0f, 1.0f },      { "MATCH", "matchEnabled", 1.0f, 0.0f },
        { "RESO", "resEnabled", 1.0f, 0.0f },        { "MULTI", "mbEnabled", 1.0f, 0.0f },
        { "VERB", "gvEnabled", 1.0f, 0.0f },         { "NY", "nyEnabled", 1.0f, 0.0f },
        { "GLUE", "glueEnabled", 1.0f, 0.0f },       { "CRUSH", "crushEnabled", 1.0f, 0.0f },
        { "M/S", "msEnabled", 1.0f, 0.0f },          { "COMP", "punchCompEnabled", 1.0f, 0.0f },
        { "REVERSE", "revVerbEnabled", 1.0f, 0.0f }, { "SWEEP", "sweepEnabled", 1.0f, 0.0f },
        { "AIR de-ringer", "airDrOn", 1.0f, 0.0f },
    };

    const int switchOff = 48000, switchOn = switchOff + 48000, length = switchOn + 48000;
    auto input = makeNoise (channels, length, 0.5f, 3);
    for (int c = 0; c < channels; ++c)
        input.clear (c, switchOff, length - switchOff);

    for (const auto& c : cases)
    {
        auto p = makeProcessorAt (channels, 48000.0, 512);
        makeNeutral (*p);
        enableEveryLatencyStageLinearly (*p);
        giveModulesWork (*p);
        StreamOptions options;
        options.beforeBlock = [&] (int start)
        {
            if (c.parameter != nullptr)
                setParam (p->apvts, c.parameter, start >= switchOff && start < switchOn ? c.offValue : c.onValue);
        };
        options.hostBypass = [&] (int start)
        { return c.parameter == nullptr && start >= switchOff && start < switchOn; };

        const auto out = renderStream (*p, input, options);
        // The noise itself has left after switchOff + latency; what follows must be silent.
        // Past AIR's ringing of the cut-off noise (about 4000 samples) and its de-ringer's frame
        // (4096 samples, over which its random-phase noise spreads) nothing may come back.
        const int quiet = switchOff + reportedLatency48k + 4096 + 4000;
        EXPECT_LT (peakOf (out, quiet, length - quiet), 1.0e-4f) << c.label;
    }
}

// An editor flips switches on the message thread while blocks run. A switch turned on between the
// moment the block clears the stages it finds switched on and the moment the stage runs must not
// run that stage uncleared: after each burst of noise the switch is turned off, the noise given
// time to leave, and then another thread flips the switch as fast as it can while silence plays.
// Whatever the stage held from the noise must never come out.
TEST_P (BlockLoopLayout, SwitchesFlippedOnAnotherThreadNeverReplayOldAudio)
{
    struct Case
    {
        const char* label;
        const char* parameter;
    };
    const Case cases[] = { { "VERB", "gvEnabled" },       { "MULTI", "mbEnabled" }, { "TRANS", "tgEnabled" },
                           { "maximizer", "maxEnabled" }, { "AIR", "airEnabled" },  { "GLUE", "glueEnabled" },
                           { "RESO", "resEnabled" } };

    enum class Phase
    {
        noise,   // the switch on, noise in
        leaving, // the switch off, silence in: the noise leaves
        flipping // silence in, the other thread flipping the switch
    };
    // The noise (and AIR's ringing and de-ringer frame) has left after leaving; a stage's held
    // audio, played in the flipping phase, is out within the reported latency.
    constexpr int noiseLength = 2048, leavingLength = reportedLatency48k + 4096 + 4000,
                  flippingLength = reportedLatency48k + 4096, blockSize = 64, cycles = 20;
    constexpr int cycleLength = noiseLength + leavingLength + flippingLength, length = cycles * cycleLength;
    const auto phaseAt = [] (int sample)
    {
        const int inCycle = sample % cycleLength;
        return inCycle < noiseLength ? Phase::noise
                                     : (inCycle < noiseLength + leavingLength ? Phase::leaving : Phase::flipping);
    };

    auto input = makeNoise (channels, length, 0.5f, 3);
    for (int i = 0; i < length; ++i)
        if (phaseAt (i) != Phase::noise)
            for (int c = 0; c < channels; ++c)
                input.setSample (c, i, 0.0f);

    for (const auto& c : cases)
    {
        auto p = makeProcessorAt (channels, 48000.0, 512);
        makeNeutral (*p);
        giveModulesWork (*p);

        std::atomic<Phase> phase{ Phase::leaving }, phaseSeen{ Phase::leaving };
        std::atomic<bool> finished{ false };
        std::atomic<long> flips{ 0 };
        std::thread flipper (
            [&]
            {
                bool on = false;
                while (!finished.load())
                {
                    const auto now = phase.load();
                    if (now == Phase::flipping)
                    {
                        on = !on;
                        setParam (p->apvts, c.parameter, on ? 1.0f : 0.0f);
                        ++flips;
                    }
                    phaseSeen.store (now);
                    // Flat out where a core is free; where none is, the blocks still get their turn.
                    std::this_thread::yield();
                }
            });

        long flipsBeforeBlock = 0;
        StreamOptions options;
        options.blockSize = blockSize;
        options.beforeBlock = [&] (int start)
        {
            const auto next = phaseAt (start);
            if (next != phase.load())
            {
                phase.store (next);
                // The flipper has finished any write it began in the phase before.
                while (phaseSeen.load() != next)
                    std::this_thread::yield();
                if (next != Phase::flipping)
                    setParam (p->apvts, c.parameter, next == Phase::noise ? 1.0f : 0.0f);
            }
            // Every flipping block runs after at least one flip, however busy the machine.
            if (next == Phase::flipping)
                while (flips.load() == flipsBeforeBlock)
                    std::this_thread::yield();
            flipsBeforeBlock = flips.load();
        };
        const auto out = renderStream (*p, input, options);
        finished.store (true);
        flipper.join();

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            const int flippingStart = cycle * cycleLength + noiseLength + leavingLength;
            EXPECT_LT (peakOf (out, flippingStart, flippingLength), 1.0e-4f) << c.label << ", cycle " << cycle;
        }
    }
}

// A chain module switched on again, after a second off, sounds bit for bit as one switched on
// for the first time at that moment: nothing it held or measured before comes back. (AIR keeps
// what describes the song across a switch, as it does across a reset.)
TEST_P (BlockLoopLayout, ChainModulesSwitchedOnAgainSoundAsSwitchedOnFirst)
{
    const char* switches[] = { "matchEnabled", "resEnabled",       "mbEnabled",      "tgEnabled",
                               "gvEnabled",    "nyEnabled",        "glueEnabled",    "crushEnabled",
                               "msEnabled",    "punchCompEnabled", "revVerbEnabled", "sweepEnabled" };
    const int switchOff = 48000, switchOn = 2 * 48000, length = 3 * 48000;
    // Loud while the module runs first, 20 dB down after that.
    auto input = makeNoise (channels, length, 0.5f, 3);
    for (int c = 0; c < channels; ++c)
        input.applyGain (c, switchOff, length - switchOff, 0.1f);

    for (auto* id : switches)
    {
        juce::AudioBuffer<float> outputs[2];
        for (const bool onBefore : { true, false })
        {
            auto p = makeProcessorAt (channels, 48000.0, 512);
            makeNeutral (*p);
            giveModulesWork (*p);
            StreamOptions options;
            options.beforeBlock = [&] (int start)
            { setParam (p->apvts, id, start >= switchOn || (onBefore && start < switchOff) ? 1.0f : 0.0f); };
            outputs[onBefore ? 0 : 1] = renderStream (*p, input, options);
        }
        int firstDifference = -1;
        for (int c = 0; c < channels; ++c)
            for (int i = switchOn; i < length && firstDifference < 0; ++i)
                if (outputs[0].getSample (c, i) != outputs[1].getSample (c, i))
                    firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << id;
    }
}

// Either bypass switched on behind a band EQ boost and the maximizer: the spectral stage's
// frame of boosted audio (held when the switch came) must not play past the maximizer's ceiling;
// from the moment the bypass path reaches the output it gives the delayed input (to the rounding
// of the boosted frames still overlapping in the stage).
TEST_P (BlockLoopLayout, EnteringBypassNeverPlaysTheProcessedPathPastTheLaterStages)
{
    for (const bool hostBypass : { false, true })
        for (const int block : { 512, 1536 })
        {
            const int on = 30720, length = 60000;
            auto p = makeProcessorAt (channels, 48000.0, 512);
            makeNeutral (*p);
            setParam (p->apvts, "maxEnabled", 1.0f);
            for (int band = 0; band < 21; ++band)
                setParam (p->apvts, "directEq" + juce::String (band), 18.0f);
            const auto noise = makeNoise (channels, length, 0.25f, 9);
            StreamOptions options;
            options.blockSize = block;
            options.beforeBlock = [&] (int start)
            {
                if (!hostBypass)
                    setParam (p->apvts, "bypass", start >= on ? 1.0f : 0.0f);
            };
            options.hostBypass = [&] (int start) { return hostBypass && start >= on; };
            const auto out = renderStream (*p, noise, options);

            const auto label =
                juce::String (hostBypass ? "host bypass" : "bypass parameter") + ", blocks of " + juce::String (block);
            EXPECT_LT (peakOf (out, 0, length), 1.0f) << label;
            const int bypassPathOut = on + reportedLatency48k - VibeSpectralStage::frameSizeForRate (48000.0);
            EXPECT_LT (maxDelayedError (noise, out, reportedLatency48k, bypassPathOut, length), 1.0e-3f) << label;
        }
}

TEST_P (BlockLoopLayout, AnyBlockLengthGivesFiniteOutputAndLongBlocksKeepTheLatency)
{
    auto p = makeProcessorAt (channels, 48000.0, 512);
    enableEveryLatencyStageLinearly (*p);
    juce::MidiBuffer midi;
    for (int n : { 0, 1, 2, 7, 64, 511, 512, 513, 1536, 4096, 8192 })
    {
        auto block = makeNoise (channels, n, 1.0f, (unsigned) n);
        p->processBlock (block, midi);
        EXPECT_TRUE (peakOf (block, 0, n) < 10.0f && std::isfinite (block.getMagnitude (0, n))) << n;
    }

    // Blocks of three times the prepared size, every latency stage on.
    auto q = makeProcessorAt (channels, 48000.0, 512);
    enableEveryLatencyStageLinearly (*q);
    const auto shape = impulseShape (*q, 48000.0, channels, true);
    EXPECT_EQ (impulseDelayFromHere (*q, channels, 1536, shape), reportedLatency48k);

    // A prepared size of 0 still gives a working chunk length.
    auto r = makeProcessorAt (channels, 48000.0, 0);
    enableEveryLatencyStageLinearly (*r);
    EXPECT_GT (r->getPreparedBlockSize(), 0);
    EXPECT_EQ (impulseDelayFromHere (*r, channels, 2048, shape), reportedLatency48k);
}

TEST (BlockLoop, PrepareWithAnUnusableRateKeepsThePreviousPreparation)
{
    const double unusable[] = { 0.0,
                                -1.0,
                                1.0,
                                7999.0,
                                768001.0,
                                4.0e6,
                                1.0e30,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity() };

    // Never prepared: the instance prepares for 48 kHz.
    for (double rate : unusable)
    {
        PlenwickAudioProcessor p;
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), reportedLatency48k) << rate;
    }

    // Prepared at 96 kHz: an unusable rate changes nothing.
    PlenwickAudioProcessor p;
    p.prepareToPlay (96000.0, 256);
    for (double rate : unusable)
    {
        p.prepareToPlay (rate, 64);
        EXPECT_EQ (p.getLatencySamples(), reportedLatency96k) << rate;
        EXPECT_EQ (p.getPreparedBlockSize(), 256) << rate;
    }
    EXPECT_EQ (impulseDelayFromHere (p, 2, 256), reportedLatency96k);
}

// The AIR frames monitor replaces the block by the correction, silent while no song is
// locked, undelayed; nothing after it runs. Under "bypass" the bypass path runs instead.
TEST (BlockLoop, AirFramesMonitorEndsTheBlockAfterTheFramesStage)
{
    auto p = makeProcessorAt (2, 48000.0, 512);
    makeNeutral (*p);
    const auto noise = makeNoise (2, 20000, 0.5f, 9);
    renderStream (*p, noise, { 512, {}, {} });

    const auto kicksBefore = p->getKickCount();
    const auto scopeBefore = p->getScopeRing().getWriteCount();
    const int delayBefore = p->getLatencyCompensator().getCurrentDelay();

    setParam (p->apvts, "airEnabled", 1.0f);
    setParam (p->apvts, "airFrMonitor", 1.0f);
    auto kicks = impulses (2, 48000, { 1000, 13000, 25000, 37000 });
    const auto monitored = renderStream (*p, kicks, { 512, {}, {} });
    EXPECT_EQ (peakOf (monitored, 0, monitored.getNumSamples()), 0.0f);
    EXPECT_EQ (p->getKickCount(), kicksBefore);
    EXPECT_EQ (p->getScopeRing().getWriteCount(), scopeBefore);
    EXPECT_EQ (p->getLatencyCompensator().getCurrentDelay(), delayBefore);

    // With "bypass" on the monitor is not entered: the bypass path delays the input.
    setParam (p->apvts, "bypass", 1.0f);
    const auto bypassed = renderStream (*p, noise, { 512, {}, {} });
    EXPECT_LT (maxDelayedError (noise, bypassed, reportedLatency48k, reportedLatency48k + 480, noise.getNumSamples()),
               1.0e-6f);

    // Leaving the monitor, the stages it skipped start from silence: no old noise comes back.
    setParam (p->apvts, "bypass", 0.0f);
    renderStream (*p, kicks, { 512, {}, {} });
    setParam (p->apvts, "airFrMonitor", 0.0f);
    juce::AudioBuffer<float> silence (2, 20000);
    silence.clear();
    const auto after = renderStream (*p, silence, { 512, {}, {} });
    EXPECT_EQ (peakOf (after, 0, after.getNumSamples()), 0.0f);
}

TEST (BlockLoop, OutputMonitorModes)
{
    struct Case
    {
        int mode;
        float left, right, expectLeft, expectRight;
    };
    const Case cases[] = {
        { MonitorMode::STEREO, 0.5f, -0.25f, 0.5f, -0.25f }, { MonitorMode::MID, 1.0f, -1.0f, 0.0f, 0.0f },
        { MonitorMode::MID, 0.5f, 0.25f, 0.375f, 0.375f },   { MonitorMode::SIDE, 0.5f, 0.25f, 0.125f, 0.125f },
        { MonitorMode::SWAP, 0.3f, -0.7f, -0.7f, 0.3f },
    };

    for (const auto& c : cases)
    {
        auto p = makeProcessorAt (2, 48000.0, 512);
        makeNeutral (*p);
        p->monitorMode = c.mode;
        juce::AudioBuffer<float> in (2, 12000);
        in.clear();
        in.setSample (0, 100, c.left);
        in.setSample (1, 100, c.right);
        const auto out = renderStream (*p, in, { 512, {}, {} });
        EXPECT_NEAR (out.getSample (0, 100 + reportedLatency48k), c.expectLeft, 1.0e-5f) << c.mode;
        EXPECT_NEAR (out.getSample (1, 100 + reportedLatency48k), c.expectRight, 1.0e-5f) << c.mode;
    }

    // A mono block is never changed by the monitor.
    auto mono = makeProcessorAt (1, 48000.0, 512);
    makeNeutral (*mono);
    mono->monitorMode = MonitorMode::SIDE;
    const auto in = impulses (1, 12000, { 100 });
    EXPECT_NEAR (renderStream (*mono, in, { 512, {}, {} }).getSample (0, 100 + reportedLatency48k), 1.0f, 1.0e-5f);
}

// Ten kicks add exactly ten to the counter, whether or not the block is bypassed.
TEST (BlockLoop, KickCounterCountsInputKicksAlsoWhenBypassed)
{
    for (const bool bypassed : { false, true })
    {
        auto p = makeProcessorAt (2, 48000.0, 512);
        setParam (p->apvts, "bypass", bypassed ? 1.0f : 0.0f);

        juce::AudioBuffer<float> kicks (2, 48000 * 5);
        kicks.clear();
        for (int k = 0; k < 10; ++k)
            for (int i = 0; i < 4800; ++i)
            {
                const int at = k * 24000 + i;
                const float v = 0.9f * std::exp (-(float) i / 1200.0f)
                                * (float) std::sin (juce::MathConstants<double>::twoPi * 60.0 * i / 48000.0);
                kicks.setSample (0, at, v);
                kicks.setSample (1, at, v);
            }

        const auto before = p->getKickCount();
        renderStream (*p, kicks, { 512, {}, {} });
        EXPECT_EQ (p->getKickCount() - before, 10) << (bypassed ? "bypassed" : "processed");
    }
}

// The scope takes the block after the band processor, and nothing in bypassed blocks.
TEST (BlockLoop, ScopeIsFedOnlyByProcessedBlocks)
{
    auto p = makeProcessorAt (2, 48000.0, 512);
    auto input = makeNoise (2, 2048, 0.5f);
    renderStream (*p, input, { 512, {}, {} });
    EXPECT_EQ (p->getScopeRing().getWriteCount(), 2048u);

    std::vector<float> latest (4);
    p->getScopeRing().copyLatest (latest.data(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (latest[(size_t) i], (input.getSample (0, 2044 + i) + input.getSample (1, 2044 + i)) * 0.5f);

    setParam (p->apvts, "bypass", 1.0f);
    renderStream (*p, input, { 512, {}, {} });
    EXPECT_EQ (p->getScopeRing().getWriteCount(), 2048u);
}
