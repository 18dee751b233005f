/*
 * Tests a KickDetector by feeding it synthetic decaying-sine hits, silence and steady levels one
 * sample at a time through run, which counts rising edges and hit samples and keeps where each
 * edge came. Each test calls prepare with a rate and setParameters with a threshold in dB, a
 * detection frequency and a low-cut frequency before feeding audio. The cases cover the
 * construction values, how soon an edge follows an onset, the threshold and low-cut switches,
 * envelopes that survive a settings change, and state that reset and prepare clear. They also
 * cover recovery from non-finite input and wild settings, and whether countRisingEdges over blocks
 * agrees with processSample.
 */
#include "dsp/KickDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A kick-like hit: a sine at freq with a fast exponential decay.
std::vector<float> kick (double fs, double freq, float amplitude, double decaySeconds, double lengthSeconds)
{
    // The length is truncated to whole samples: 0.5 s at 44100 Hz gives 22050 samples.
    std::vector<float> s ((size_t) (lengthSeconds * fs));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / fs;
        // The envelope falls by a factor of e every decaySeconds, so at t = decaySeconds the peak
        // is about 0.37 of amplitude; the value is worked out in double and narrowed to float per
        // sample.
        s[i] = amplitude * (float) (std::exp (-t / decaySeconds) * std::sin (2.0 * pi * freq * t));
    }
    return s;
}

// edges counts samples flagged as a rising edge, while hits counts every sample flagged as a hit,
// so one long hit adds many to hits but only one to edges.
struct Counts
{
    int edges = 0;
    int hits = 0;
    std::vector<size_t> edgeIndices;
};

Counts run (KickDetector& d, const std::vector<float>& x)
{
    Counts c;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto r = d.processSample (x[i]);
        if (r.risingEdge)
        {
            ++c.edges;
            c.edgeIndices.push_back (i);
        }
        c.hits += r.hit ? 1 : 0;
        // A rising edge may only come on a sample that is itself a hit; since this check sits in
        // run, every test that uses run asserts it.
        EXPECT_FALSE (r.risingEdge && !r.hit);
    }
    return c;
}

std::vector<float> silence (double fs, double seconds) { return std::vector<float> ((size_t) (fs * seconds), 0.0f); }

// a is taken by value, so the result is built in that copy and returned without touching the
// caller's vector.
std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// The getters give these values straight after construction, before any prepare or setParameters.
TEST (KickDetector, ConstructionValues)
{
    KickDetector d;
    EXPECT_EQ (d.getSampleRate(), 48000.0);
    EXPECT_EQ (d.getThresholdDb(), -18.0f);
    EXPECT_EQ (d.getDetectFreqHz(), 100.0f);
    EXPECT_EQ (d.getLoCutHz(), 20.0f);
    EXPECT_EQ (d.getThreshold(), 0.2f);
    EXPECT_FALSE (d.isLowCutOn());
    EXPECT_EQ (d.getFastEnvelope(), 0.0f);
    EXPECT_EQ (d.getSlowEnvelope(), 0.0f);
}

TEST (KickDetector, SingleKickAfterSilenceGivesOneRisingEdge)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        KickDetector d;
        d.prepare (fs);
        d.setParameters (-18.0f, 100.0f, 20.0f);

        // The onset falls at sample 0.5 * fs, right after half a second of silence.
        const auto signal = concat (silence (fs, 0.5), kick (fs, 100.0, 0.9f, 0.08, 0.5));
        const auto c = run (d, signal);
        EXPECT_EQ (c.edges, 1) << fs;
        ASSERT_FALSE (c.edgeIndices.empty());
        // The edge comes within a few milliseconds of the onset.
        EXPECT_GE (c.edgeIndices[0], (size_t) (0.5 * fs));
        // This is a 10 ms window after the onset: at 48 kHz the edge must lie in [24000, 24480).
        EXPECT_LT (c.edgeIndices[0], (size_t) (0.51 * fs)) << fs;
    }
}

TEST (KickDetector, KickTrainGivesOneEdgePerKick)
{
    const double fs = 48000.0;
    KickDetector d;
    d.prepare (fs);
    d.setParameters (-18.0f, 100.0f, 20.0f);

    // 120 BPM: a kick every 0.5 s.
    std::vector<float> signal;
    // Each kick lasts exactly 0.5 s and decays with 0.06 s, so by the next onset it has fallen to
    // exp(-0.5 / 0.06), about 2.4e-4 of its peak, and each kick starts from near silence.
    for (int k = 0; k < 8; ++k)
        signal = concat (signal, kick (fs, 60.0, 0.8f, 0.06, 0.5));

    EXPECT_EQ (run (d, signal).edges, 8);
}

TEST (KickDetector, ConstantSignalStopsHittingOnceSettled)
{
    const double fs = 48000.0;
    for (float level : { 0.05f, 0.5f, 1.0f })
    {
        KickDetector d;
        d.prepare (fs);
        d.setParameters (-40.0f, 100.0f, 20.0f);

        // The counts of the settling run are thrown away; after it, 2 s of the same level must
        // give no hit sample at all, even though every level lies well above the -40 dB threshold.
        run (d, std::vector<float> ((size_t) fs, level)); // settle for 1 s
        const auto c = run (d, std::vector<float> ((size_t) (2 * fs), level));
        EXPECT_EQ (c.hits, 0) << level;
    }
}

TEST (KickDetector, QuietSignalBelowThresholdNeverHits)
{
    const double fs = 48000.0;
    KickDetector d;
    d.prepare (fs);
    d.setParameters (-18.0f, 100.0f, 20.0f);

    // Peak 0.05 (-26 dB) stays below -18 dB.
    const auto c = run (d, concat (silence (fs, 0.2), kick (fs, 100.0, 0.05f, 0.08, 0.5)));
    EXPECT_EQ (c.hits, 0);

    // The same hit is found with the threshold at -40 dB.
    d.setParameters (-40.0f, 100.0f, 20.0f);
    // The same detector is reused after the first run, and the 0.5 s of silence in front of the
    // kick lets its envelopes fall back before the onset.
    EXPECT_EQ (run (d, concat (silence (fs, 0.5), kick (fs, 100.0, 0.05f, 0.08, 0.5))).edges, 1);
}

TEST (KickDetector, LowCutSwitchesOnAbove20Point5Hz)
{
    struct Case
    {
        float loCut;
        bool on;
    };
    // 20.5 Hz still leaves the low cut off, and 21 Hz turns it on.
    const Case cases[] = { { 20.0f, false }, { 20.5f, false }, { 21.0f, true }, { 200.0f, true } };
    for (const auto& c : cases)
    {
        KickDetector d;
        d.prepare (48000.0);
        d.setParameters (-18.0f, 100.0f, c.loCut);
        EXPECT_EQ (d.isLowCutOn(), c.on) << c.loCut;
    }
}

TEST (KickDetector, LowCutRemovesSubsonicContent)
{
    const double fs = 48000.0;
    const auto rumble = kick (fs, 8.0, 1.0f, 10.0, 1.0); // an 8 Hz swell, barely decaying

    KickDetector open;
    open.prepare (fs);
    open.setParameters (-18.0f, 100.0f, 20.0f);
    // With the low cut off, the almost steady 8 Hz swell is enough to give hits; with it at 200
    // Hz, the next detector gives none.
    EXPECT_GT (run (open, rumble).hits, 0);

    KickDetector cut;
    cut.prepare (fs);
    cut.setParameters (-18.0f, 100.0f, 200.0f);
    EXPECT_EQ (run (cut, rumble).hits, 0);
}

TEST (KickDetector, ThresholdAtMinus100CountsAsZero)
{
    KickDetector d;
    d.prepare (48000.0);
    d.setParameters (-100.0f, 100.0f, 20.0f);
    // -100 dB gives exactly zero rather than 10^(-100/20); the 1e-4 amplitude below, about -80 dB,
    // still gives exactly one edge.
    EXPECT_EQ (d.getThreshold(), 0.0f);

    // Any onset of a tiny signal now hits.
    const auto c = run (d, concat (silence (48000.0, 0.1), kick (48000.0, 100.0, 1.0e-4f, 0.05, 0.3)));
    EXPECT_EQ (c.edges, 1);

    d.setParameters (-99.0f, 100.0f, 20.0f);
    // Just one dB higher, the threshold follows the plain dB-to-linear formula again.
    EXPECT_NEAR (d.getThreshold(), std::pow (10.0f, -99.0f / 20.0f), 1.0e-9f);
}

TEST (KickDetector, SettingsChangeKeepsEnvelopesAndLatch)
{
    const double fs = 48000.0;
    KickDetector d;
    d.prepare (fs);
    d.setParameters (-18.0f, 100.0f, 20.0f);

    const auto hit = concat (silence (fs, 0.2), kick (fs, 100.0, 0.9f, 0.08, 0.5));
    size_t i = 0;
    bool inHit = false;
    // The loop stops on the first sample flagged as a hit, leaving i one past it, so the loop
    // below goes on from the next sample of the same kick.
    for (; i < hit.size() && !inHit; ++i)
        inHit = d.processSample (hit[i]).hit;
    ASSERT_TRUE (inHit);

    const float fast = d.getFastEnvelope();
    // Both the threshold and the detection frequency change in the middle of a hit, yet the fast
    // envelope keeps its exact value.
    d.setParameters (-20.0f, 110.0f, 20.0f);
    EXPECT_EQ (d.getFastEnvelope(), fast);

    // Still inside the same hit: no second rising edge.
    int edges = 0;
    for (; i < hit.size(); ++i)
        edges += d.processSample (hit[i]).risingEdge ? 1 : 0;
    EXPECT_EQ (edges, 0);
}

TEST (KickDetector, PrepareAndResetClearTheState)
{
    const double fs = 48000.0;
    KickDetector d;
    d.prepare (fs);
    d.setParameters (-18.0f, 100.0f, 20.0f);
    // The kick lasts only 0.03 s, so the fast envelope is still above zero when the run ends.
    const auto hit = concat (silence (fs, 0.2), kick (fs, 100.0, 0.9f, 0.08, 0.03));

    EXPECT_EQ (run (d, hit).edges, 1);
    EXPECT_GT (d.getFastEnvelope(), 0.0f);

    d.reset();
    EXPECT_EQ (d.getFastEnvelope(), 0.0f);
    EXPECT_EQ (d.getSlowEnvelope(), 0.0f);
    EXPECT_EQ (run (d, hit).edges, 1);

    // prepare clears the envelopes again but keeps the -18 dB threshold set earlier.
    d.prepare (fs);
    EXPECT_EQ (d.getFastEnvelope(), 0.0f);
    EXPECT_EQ (d.getThresholdDb(), -18.0f); // settings survive
    EXPECT_EQ (run (d, hit).edges, 1);
}

TEST (KickDetector, NonFiniteInputDoesNotStick)
{
    const double fs = 48000.0;
    KickDetector d;
    d.prepare (fs);
    d.setParameters (-18.0f, 100.0f, 20.0f);

    d.processSample (std::numeric_limits<float>::quiet_NaN());
    d.processSample (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isfinite (d.getFastEnvelope()));
    // After a NaN and an infinity, 0.3 s of silence followed by a kick must still give exactly one
    // edge.
    EXPECT_EQ (run (d, concat (silence (fs, 0.3), kick (fs, 100.0, 0.9f, 0.08, 0.5))).edges, 1);
}

TEST (KickDetector, OutOfRangeSettingsStayStable)
{
    const double fs = 48000.0;
    for (float freq : { -50.0f, 0.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
    {
        KickDetector d;
        d.prepare (fs);
        // The same bad value is used as both the detection and the low-cut frequency: negative,
        // zero, far above the Nyquist rate, and NaN.
        d.setParameters (-18.0f, freq, freq);
        run (d, kick (fs, 100.0, 1.0f, 0.08, 0.5));
        EXPECT_TRUE (std::isfinite (d.getFastEnvelope())) << freq;
        EXPECT_TRUE (std::isfinite (d.getSlowEnvelope())) << freq;
    }
}

// A block of channels counts the hits processSample finds in their mix, sample by sample, with
// the same envelopes bit for bit, over blocks of any length: two channels, one and none, the
// low cut on and off.
TEST (KickDetector, BlocksCountTheHitsOfTheirMixSampleBySample)
{
    const double fs = 48000.0;
    std::vector<float> left, right;
    for (int k = 0; k < 6; ++k)
    {
        // Six kicks go on each side at a 0.3 s spacing: left climbs from 55 Hz to 105 Hz, and
        // right stays at 70 Hz with an amplitude that rises by 0.05 each time.
        left = concat (concat (left, kick (fs, 55.0 + 10.0 * k, 0.9f, 0.04, 0.2)), silence (fs, 0.1));
        right = concat (concat (right, kick (fs, 70.0, 0.5f + 0.05f * (float) k, 0.03, 0.2)), silence (fs, 0.1));
    }

    for (const float loCutHz : { 20.0f, 45.0f })
        for (const int channels : { 0, 1, 2 })
        {
            KickDetector blocks, samples;
            for (auto* d : { &blocks, &samples })
            {
                d->prepare (fs);
                d->setParameters (-20.0f, 100.0f, loCutHz);
            }

            std::vector<float> mix (left.size(), 0.0f);
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] = channels == 2 ? (left[i] + right[i]) / 2.0f : channels == 1 ? left[i] : 0.0f;
            const auto expected = run (samples, mix);
            if (channels > 0)
            {
                ASSERT_GE (expected.edges, 3) << "the fixture has hits to count";
            }

            int edges = 0;
            size_t start = 0;
            // The block lengths run 1, 4, 13, 40, 121, 364, 72 and so on, always between 1 and
            // 1021, so the blocks come in many sizes and boundaries.
            for (int length = 1; start < left.size(); length = length * 3 % 1021 + 1)
            {
                // The last block is clipped to the samples that are left.
                const int n = (int) std::min ((size_t) length, left.size() - start);
                const float* block[] = { left.data() + start, right.data() + start };
                // With no channels, the block array passed is null.
                edges += blocks.countRisingEdges (channels > 0 ? block : nullptr, channels, n);
                start += (size_t) n;
            }
            EXPECT_EQ (edges, expected.edges) << loCutHz << " " << channels;
            // The envelopes must match bit for bit, not only the edge counts.
            EXPECT_EQ (blocks.getFastEnvelope(), samples.getFastEnvelope()) << loCutHz << " " << channels;
            EXPECT_EQ (blocks.getSlowEnvelope(), samples.getSlowEnvelope()) << loCutHz << " " << channels;
        }
}
