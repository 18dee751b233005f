#include "E2eSupport.h"
#include "support/ReportedLatency.h"
#include "support/Signals.h"

#include <cmath>
#include <cstring>

// The maximizer and TRANS LIMIT as a host hears them: exact timing in every mode, ceilings and
// loudness on music driven hard, and the learned drive carried by the saved state.

namespace
{
constexpr double pi = 3.14159265358979323846;

// Normalised values of the parameters these tests set.
float ceilingValue (float db) { return (db + 3.0f) / 3.0f; }        // maxCeiling −3..0 dB
float transCeilingValue (float db) { return (db + 12.0f) / 12.0f; } // scCeiling −12..0 dB
float dirtValue (float amount) { return (amount + 0.5f) / 12.5f; }  // maxDirt −0.5..12

std::unique_ptr<OrvelHost::HostedPlugin> loadMaximizerWith (const std::vector<std::pair<juce::String, float>>& values,
                                                            double rate = 48000.0)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, values))
        return nullptr;
    plugin->prepare (rate, 512);
    return plugin;
}

// A short song: kick, bass, a chord and hats, at about −20 LUFS with peaks near −6 dBFS, the
// same on both channels but for the hats' spread. Its spectrum falls towards the top as music's
// does: CLEAN's 8-tap peak estimate reads content near Nyquist low, so white noise as loud as
// the kick would pass its true peak several tenths of a dB over the ceiling.
juce::AudioBuffer<float> music (double rate, double seconds)
{
    const int n = (int) (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (11);
    const double beat = 0.5; // 120 bpm
    const double chord[] = { 220.0, 277.18, 329.63 };
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double inBeat = std::fmod (t, beat);
        const double kick =
            0.35 * std::exp (-inBeat * 18.0) * std::sin (2.0 * pi * (50.0 + 80.0 * std::exp (-inBeat * 40.0)) * inBeat);
        const double bassHz = (int) (t / 2.0) % 2 == 0 ? 55.0 : 73.42;
        double bass = 0.0; // a band-limited square wave
        for (int h = 1; h <= 9; h += 2)
            bass += 0.1 * (4.0 / pi) / h * std::sin (2.0 * pi * bassHz * h * t);
        double pad = 0.0;
        for (double hz : chord)
            pad += 0.03 * std::sin (2.0 * pi * hz * t) * (0.6 + 0.4 * std::sin (2.0 * pi * 0.25 * t));
        const double inEighth = std::fmod (t, beat / 2.0);
        const double hat = 0.025 * std::exp (-inEighth * 60.0);
        const double left = kick + bass + pad + hat * (2.0 * random.nextDouble() - 1.0);
        const double right = kick + bass + pad + hat * (2.0 * random.nextDouble() - 1.0);
        b.setSample (0, i, (float) left);
        b.setSample (1, i, (float) right);
    }
    return b;
}

// Integrated loudness after ITU-R BS.1770-4: K-weighting, 400 ms blocks with 75 % overlap,
// absolute gate at −70 LUFS, relative gate 10 LU under the ungated mean. Written here from the
// standard, independent of the plug-in's meters.
double integratedLufs (const juce::AudioBuffer<float>& b, double rate, int from, int to)
{
    const double vh = std::pow (10.0, 3.99984385397 / 20.0), vb = std::pow (vh, 0.4996667741545416);
    const double k1 = std::tan (pi * 1681.974450955533 / rate), q1 = 0.7071752369554196;
    const double a01 = 1.0 + k1 / q1 + k1 * k1;
    const double s[5] = { (vh + vb * k1 / q1 + k1 * k1) / a01, 2.0 * (k1 * k1 - vh) / a01,
                          (vh - vb * k1 / q1 + k1 * k1) / a01, 2.0 * (k1 * k1 - 1.0) / a01,
                          (1.0 - k1 / q1 + k1 * k1) / a01 };
    const double k2 = std::tan (pi * 38.13547087602444 / rate), q2 = 0.5003270373238773;
    const double a02 = 1.0 + k2 / q2 + k2 * k2;
    const double h[5] = { 1.0, -2.0, 1.0, 2.0 * (k2 * k2 - 1.0) / a02, (1.0 - k2 / q2 + k2 * k2) / a02 };

    std::vector<double> squares ((size_t) (to - from), 0.0);
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
        for (int i = from; i < to; ++i)
        {
            const double x = b.getSample (c, i);
            const double y = s[0] * x + s[1] * x1 + s[2] * x2 - s[3] * y1 - s[4] * y2;
            const double z = h[0] * y + h[1] * y1 + h[2] * y2 - h[3] * z1 - h[4] * z2;
            x2 = x1, x1 = x, y2 = y1, y1 = y, z2 = z1, z1 = z;
            squares[(size_t) (i - from)] += z * z;
        }
    }

    const int block = (int) (0.4 * rate), hop = block / 4;
    std::vector<double> powers;
    for (int start = 0; start + block <= (int) squares.size(); start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + block; ++i)
            sum += squares[(size_t) i];
        powers.push_back (sum / block);
    }
    const auto gatedMean = [&] (double thresholdLufs)
    {
        double sum = 0.0;
        int count = 0;
        for (double p : powers)
            if (-0.691 + 10.0 * std::log10 (p) > thresholdLufs)
                sum += p, ++count;
        return count > 0 ? sum / count : 0.0;
    };
    const double ungated = gatedMean (-70.0);
    const double relative = -0.691 + 10.0 * std::log10 (ungated) - 10.0;
    return -0.691 + 10.0 * std::log10 (gatedMean (relative));
}

// The largest magnitude of the signal upsampled 4× with a long Hann-windowed sinc.
float truePeak (const juce::AudioBuffer<float>& b, int from, int to)
{
    constexpr int half = 32;
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from + half; i < to - half; ++i)
            for (int phase = 0; phase < 4; ++phase)
            {
                const double f = phase / 4.0;
                double v = 0.0;
                for (int k = -half + 1; k <= half; ++k)
                {
                    const double d = k - f;
                    const double sinc = d == 0.0 ? 1.0 : std::sin (pi * d) / (pi * d);
                    v += b.getSample (c, i + k) * sinc * (0.5 + 0.5 * std::cos (pi * d / half));
                }
                peak = std::max (peak, (float) std::abs (v));
            }
    return peak;
}

// The lag in [from, to] at which the output correlates best with the input.
int correlationPeak (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int from, int to)
{
    int best = from;
    double bestValue = -1.0e300;
    for (int lag = from; lag <= to; ++lag)
    {
        double sum = 0.0;
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int i = 0; i + lag < out.getNumSamples(); ++i)
                sum += (double) in.getSample (c, i) * out.getSample (c, i + lag);
        if (sum > bestValue)
            bestValue = sum, best = lag;
    }
    return best;
}

struct TimingCase
{
    const char* label;
    std::vector<std::pair<juce::String, float>> values;
};

const std::vector<TimingCase>& timingCases()
{
    static const std::vector<TimingCase> cases = {
        { "PUNCH", { { "maxEnabled", 1.0f } } },
        { "CLEAN", { { "maxEnabled", 1.0f }, { "maxMode", 1.0f } } },
        { "CLEAN + DIRT", { { "maxEnabled", 1.0f }, { "maxMode", 1.0f }, { "maxDirt", dirtValue (3.0f) } } },
        { "TRANS LIMIT", { { "tgEnabled", 1.0f }, { "scLimit", 1.0f } } },
    };
    return cases;
}
} // namespace

// Low-level noise (every stage linear, the loudness gate closed) leaves delayed by exactly
// the reported latency in each mode, at 48 and 44.1 kHz.
TEST (MaximizerRendering, LowLevelNoiseIsDelayedByExactlyTheLatency)
{
    struct Rate
    {
        double hz;
        int latency;
    };
    for (const Rate rate : { Rate{ 48000.0, reportedLatency48k }, Rate{ 44100.0, reportedLatency44k } })
    {
        const auto input = E2e::noise (2, (int) rate.hz, 3.0e-5f);
        for (const auto& c : timingCases())
        {
            auto values = c.values;
            values.push_back ({ "autoGainEnabled", 0.0f });
            auto plugin = loadMaximizerWith (values, rate.hz);
            ASSERT_NE (plugin, nullptr);
            ASSERT_EQ (plugin->getLatencySamples(), rate.latency);
            const auto out = OrvelHost::render (*plugin, input, 512);
            EXPECT_EQ (correlationPeak (input, out, rate.latency - 8, rate.latency + 8), rate.latency)
                << c.label << " at " << rate.hz << " Hz";
        }
    }
}

// Band PUNCH adds its lookahead and the compensation takes it back exactly: the output equals
// band SMOOTH's, whose split is the same all-pass. That all-pass puts the noise's correlation
// peak two samples past the latency in both.
TEST (MaximizerRendering, BandPunchIsCompensatedExactly)
{
    const auto input = E2e::noise (2, 48000, 3.0e-5f);
    std::vector<juce::AudioBuffer<float>> outs;
    for (float bandPunch : { 0.0f, 1.0f })
    {
        auto plugin = loadMaximizerWith ({ { "autoGainEnabled", 0.0f },
                                           { "maxEnabled", 1.0f },
                                           { "maxMultiband", 0.5f },
                                           { "maxBand0", 0.0f },
                                           { "maxBand1", 0.0f },
                                           { "maxBand2", 0.0f },
                                           { "maxBand3", 0.0f },
                                           { "maxBand4", 0.0f },
                                           { "maxMbMode", bandPunch } });
        ASSERT_NE (plugin, nullptr);
        outs.push_back (OrvelHost::render (*plugin, input, 512));
        const int peak = correlationPeak (input, outs.back(), reportedLatency48k - 8, reportedLatency48k + 8);
        EXPECT_GE (peak, reportedLatency48k);
        EXPECT_LE (peak, reportedLatency48k + 2);
    }
    // The soft clippers of bands 0 and 1 bend the noise by about 1e-5 of itself; a sample of
    // misalignment would leave differences of the noise's own size.
    const auto d = E2e::compare (outs[0], outs[1], 1.0e-8f);
    EXPECT_LT (d.largest, 1.0e-8f) << "first difference at " << d.firstBeyondTolerance;
}

// Music driven hard to the −9 LUFS target: CLEAN holds its samples 0.02 dB and its 4× true
// peak 0.1 dB over the ceiling at most, PUNCH stays 0.1952 dB under it, and the integrated
// loudness lands on the target.
TEST (MaximizerRendering, MusicDrivenHardMeetsCeilingAndTarget)
{
    const double rate = 48000.0;
    const auto song = music (rate, 20.0);
    EXPECT_NEAR (integratedLufs (song, rate, 0, song.getNumSamples()), -20.0, 2.0) << "the song as written";

    struct Case
    {
        const char* label;
        bool clean;
        float ceiling;
    };
    for (const Case c : { Case{ "CLEAN", true, -1.0f }, Case{ "CLEAN", true, -0.3f }, Case{ "PUNCH", false, -1.0f } })
    {
        auto plugin = loadMaximizerWith ({ { "autoGainEnabled", 0.0f },
                                           { "maxEnabled", 1.0f },
                                           { "maxMode", c.clean ? 1.0f : 0.0f },
                                           { "maxCeiling", ceilingValue (c.ceiling) } });
        ASSERT_NE (plugin, nullptr);
        const auto out = OrvelHost::render (*plugin, song, 512, true);
        const int n = out.getNumSamples();
        const std::string label = std::string (c.label) + " at " + std::to_string (c.ceiling) + " dB";

        const float peakDb = juce::Decibels::gainToDecibels (E2e::peakIn (out, 0, n).magnitude);
        if (c.clean)
        {
            EXPECT_LE (peakDb, c.ceiling - 0.02f + 1.0e-4f) << label;
            EXPECT_LE (juce::Decibels::gainToDecibels (truePeak (out, n / 2, n)), c.ceiling + 0.1f) << label;
        }
        else
        {
            EXPECT_LE (peakDb, c.ceiling - 0.1952f + 1.0e-4f) << label;
        }
        EXPECT_GT (peakDb, c.ceiling - 1.0f) << label << ": driven into the limiter";
        EXPECT_NEAR (integratedLufs (out, rate, n / 2, n), -9.0, 1.0) << label;
    }
}

// TRANS LIMIT at −6 dB keeps loud music at or under −6.1952 dBFS.
TEST (MaximizerRendering, TransLimitHoldsItsCeiling)
{
    auto song = music (48000.0, 6.0);
    song.applyGain (juce::Decibels::decibelsToGain (8.0f)); // peaks near +2 dBFS
    auto plugin = loadMaximizerWith ({ { "autoGainEnabled", 0.0f },
                                       { "tgEnabled", 1.0f },
                                       { "scLimit", 1.0f },
                                       { "scCeiling", transCeilingValue (-6.0f) } });
    ASSERT_NE (plugin, nullptr);
    const auto out = OrvelHost::render (*plugin, song, 512, true);
    const float peakDb = juce::Decibels::gainToDecibels (E2e::peakIn (out, 0, out.getNumSamples()).magnitude);
    EXPECT_LE (peakDb, -6.1952f + 1.0e-4f);
    EXPECT_GT (peakDb, -8.0f) << "limited, not muted";
}

// A state saved after 20 s of music resumes in a new instance at the learned drive at once:
// its first tenth of a second is as loud as the first instance's last, where a fresh instance
// starts 11 dB quieter and climbs at 3 dB/s.
TEST (MaximizerRendering, SavedStateResumesAtTheLearnedDrive)
{
    const double rate = 48000.0;
    const auto song = music (rate, 20.0);
    const std::vector<std::pair<juce::String, float>> values{ { "autoGainEnabled", 0.0f }, { "maxEnabled", 1.0f } };

    auto first = loadMaximizerWith (values);
    ASSERT_NE (first, nullptr);
    const auto firstOut = OrvelHost::render (*first, song, 512, true);
    const auto state = first->getComponentState();
    const char key[] = "maxLearned";
    bool carriesLearned = false;
    for (size_t i = 0; i + sizeof (key) - 1 <= state.getSize() && !carriesLearned; ++i)
        carriesLearned = std::memcmp (static_cast<const char*> (state.getData()) + i, key, sizeof (key) - 1) == 0;
    ASSERT_TRUE (carriesLearned) << "the saved state carries \"maxLearned\"";

    const auto level = [] (const juce::AudioBuffer<float>& b, int from, int length)
    { return juce::Decibels::gainToDecibels (b.getRMSLevel (0, from, length)); };
    // The song repeats every 4 s: its last 0.1 s before 20 s matches the first 0.1 s after 16 s.
    const float learnedLevel = level (firstOut, (int) (rate * 16.0), (int) (rate * 0.1));

    auto resumed = loadMaximizerWith (values);
    ASSERT_NE (resumed, nullptr);
    resumed->setComponentState (state);
    resumed->prepare (rate, 512);
    juce::AudioBuffer<float> opening (2, (int) (rate * 0.1));
    for (int c = 0; c < 2; ++c)
        opening.copyFrom (c, 0, song, c, 0, opening.getNumSamples());
    const auto resumedOut = OrvelHost::render (*resumed, opening, 512, true);
    EXPECT_NEAR (level (resumedOut, 0, opening.getNumSamples()), learnedLevel, 1.5f);

    auto fresh = loadMaximizerWith (values);
    ASSERT_NE (fresh, nullptr);
    const auto freshOut = OrvelHost::render (*fresh, opening, 512, true);
    EXPECT_LT (level (freshOut, 0, opening.getNumSamples()), learnedLevel - 6.0f);
}

namespace
{
// Pink noise, its own seed per channel, scaled to the given integrated loudness.
juce::AudioBuffer<float> pinkNoise (double rate, double seconds, double lufs, juce::int64 seed)
{
    auto b = signals::pinkNoisePerChannel (2, (int) (rate * seconds), seed);
    b.applyGain ((float) std::pow (10.0, (lufs - integratedLufs (b, rate, 0, b.getNumSamples())) / 20.0));
    return b;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

juce::MemoryBlock stateBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}
} // namespace

// A project whose learned maximizer values were damaged ("nan", "inf", huge numbers) opens as a
// cold start: the drive stays at 0 dB until the loudness is known, so the first half second is
// no louder than in an instance that never learned, where the intact values resume at once.
TEST (MaximizerRendering, DamagedLearnedValuesStartCold)
{
    const double rate = 48000.0;
    const std::vector<std::pair<juce::String, float>> values{
        { "maxEnabled", 1.0f },
        { "maxMode", 1.0f },                       // CLEAN
        { "maxTarget", (-11.0f + 16.0f) / 11.0f }, // −16..−5 LUFS
        { "maxMaxDrive", 1.0f },                   // 18 dB
    };

    auto first = loadMaximizerWith (values);
    ASSERT_NE (first, nullptr);
    OrvelHost::render (*first, pinkNoise (rate, 20.0, -25.0, 1), 512, true);
    const auto learnedXml = stateXml (first->getComponentState());
    ASSERT_NE (learnedXml, nullptr);
    ASSERT_TRUE (learnedXml->hasAttribute ("maxLearned"));

    const auto opening = pinkNoise (rate, 1.0, -25.0, 7);
    const int from = (int) (0.2 * rate), to = (int) (0.7 * rate);
    const double inputLufs = integratedLufs (opening, rate, from, to);
    // The output's loudness over 0.2..0.7 s above the input's, in a fresh instance given the state.
    const auto riseWith = [&] (const juce::XmlElement& xml)
    {
        auto plugin = E2e::loadPlugin();
        if (plugin == nullptr)
            return 1000.0;
        plugin->setComponentState (stateBlob (xml));
        plugin->prepare (rate, 512);
        return integratedLufs (OrvelHost::render (*plugin, opening, 512, true), rate, from, to) - inputLufs;
    };

    auto cold = std::make_unique<juce::XmlElement> (*learnedXml);
    cold->removeAttribute ("maxLearned");
    const double coldRise = riseWith (*cold);
    EXPECT_NEAR (coldRise, 0.0, 1.0) << "nothing learned: the drive waits at 0 dB for the loudness";
    EXPECT_GT (riseWith (*learnedXml), coldRise + 6.0) << "the intact learned drive applies at once";

    for (const char* damaged : { "nan,inf,1e30,-1e30,1e30,1e30", "1e30,1e30,1e30,1e30,1e30,1e30",
                                 "0,0,1e30,-1e30,1e30,1e30", "-25,-11,-11,inf,0,0" })
    {
        auto xml = std::make_unique<juce::XmlElement> (*learnedXml);
        xml->setAttribute ("maxLearned", damaged);
        EXPECT_LE (riseWith (*xml), coldRise + 0.5) << damaged;
    }
}
