#include "air/grid/CombLimiter.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

using namespace gridtest;

namespace
{
constexpr double limiterRate = 48000.0;
constexpr std::int64_t limiterLength = 24000;
constexpr double bandCentres[] = { 1000.0, 3000.0, 6000.0, 10000.0, 16000.0 };

Channel sineAt (double frequency, double amplitude, double phase = 0.0, double rate = limiterRate)
{
    Channel x ((size_t) limiterLength, 0.0f);
    addSine (x, rate, frequency, amplitude, phase);
    return x;
}

// The largest difference between the limited comb and gain times the comb it came from, away from
// the first and last frame (where a frame holds a cut-off piece of the sines, whose spectrum
// spreads across the bands). Inside, the bins 0 and K / 2, which no band scales, and the window's
// leakage between bands leave about 0.3 % of the amplitude.
double worstDeviation (const Channel& limited, const Channel& original, double gain)
{
    constexpr size_t margin = 1024;
    double worst = 0.0;
    for (size_t k = margin; k + margin < limited.size(); ++k)
        worst = std::max (worst, std::abs ((double) limited[k] - gain * (double) original[k]));
    return worst;
}
} // namespace

TEST (CombLimiter, BandEdges)
{
    struct Case
    {
        int size;
        double fs;
        std::array<int, 4> edges;
    } cases[] = {
        { 512, 48000.0, { 21, 43, 85, 128 } },
        { 512, 44100.0, { 23, 46, 93, 139 } },
        { 1024, 96000.0, { 21, 43, 85, 128 } },
        { 256, 22050.0, { 23, 46, 93, 128 } }, // 12 kHz above Nyquist: band 4 empty
    };
    for (const auto& c : cases)
        EXPECT_EQ (combLimiterBandEdges (c.size, c.fs), c.edges) << c.fs;
}

TEST (CombLimiter, GainPerBandWithSteadySines)
{
    struct Case
    {
        const char* label;
        double songAmplitude, combAmplitude, combPhase, gain;
    } cases[] = {
        { "silent comb", 0.1, 0.0, 0.0, 1.0 },
        { "comb equal to the song", 0.1, 0.1, 0.0, 1.0 },
        { "twice the song, in phase", 0.1, 0.2, 0.0, 0.5 },
        { "song silent", 0.0, 0.1, 0.0, 0.0 },
        { "antiphase", 0.1, 0.1, 3.14159265358979, 0.0 },
        { "weak comb untouched", 0.1, 0.03, 2.0, 1.0 },
    };
    for (const auto& c : cases)
        for (const double f : bandCentres)
        {
            const auto song = sineAt (f, c.songAmplitude);
            const auto original = sineAt (f, c.combAmplitude, c.combPhase);
            std::vector<Channel> comb{ original };
            const ChannelView view{ song.data(), (std::int32_t) limiterLength };
            limitCombToSong (&view, 1, comb, limiterRate);
            EXPECT_LT (worstDeviation (comb[0], original, c.gain), 1e-3) << c.label << " at " << f << " Hz";
        }
}

TEST (CombLimiter, BandsAreLimitedIndependently)
{
    // One sine per band, each band's comb in a different relation to the song.
    const double songAmplitude[] = { 0.1, 0.1, 0.1, 0.0, 0.1 };
    const double combAmplitude[] = { 0.0, 0.2, 0.1, 0.1, 0.1 };
    const double combPhase[] = { 0.0, 0.0, 0.0, 0.0, 3.14159265358979 };
    const double gain[] = { 1.0, 0.5, 1.0, 0.0, 0.0 };

    Channel song ((size_t) limiterLength, 0.0f), original ((size_t) limiterLength, 0.0f),
        expected ((size_t) limiterLength, 0.0f);
    for (size_t b = 0; b < 5; ++b)
    {
        addSine (song, limiterRate, bandCentres[b], songAmplitude[b]);
        addSine (original, limiterRate, bandCentres[b], combAmplitude[b], combPhase[b]);
        addSine (expected, limiterRate, bandCentres[b], gain[b] * combAmplitude[b], combPhase[b]);
    }
    std::vector<Channel> comb{ original, original };
    const ChannelView views[] = { { song.data(), (std::int32_t) limiterLength },
                                  { song.data(), (std::int32_t) limiterLength } };
    limitCombToSong (views, 2, comb, limiterRate);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT (worstDeviation (comb[c], expected, 1.0), 1e-3) << c;
}

TEST (CombLimiter, UntouchedCombIsBitIdentical)
{
    // Comb power at most 15 % of the song's in every band and frame: every gain is 1.
    auto song = makeWhiteNoise (limiterLength, 0.1, 1);
    auto original = song;
    for (auto& v : original)
        v *= 0.3f;
    std::vector<Channel> comb{ original };
    const ChannelView view{ song.data(), (std::int32_t) limiterLength };
    limitCombToSong (&view, 1, comb, limiterRate);
    EXPECT_EQ (comb[0], original);

    // Unreadable song samples (NaN) leave the comb as it was in the frames that hold them (those
    // starting at 4608 and 4864, alone over 4864..5119) and bring in nothing non-finite.
    for (std::int64_t k = 5000; k < 5100; ++k)
        song[(size_t) k] = std::nanf ("");
    auto loud = original;
    for (auto& v : loud)
        v *= 10.0f;
    std::vector<Channel> hostile{ loud };
    limitCombToSong (&view, 1, hostile, limiterRate);
    for (std::int64_t k = 4864; k < 5120; ++k)
        ASSERT_EQ (hostile[0][(size_t) k], loud[(size_t) k]) << k;
    EXPECT_NE (hostile[0][4000], loud[4000]); // three times the song elsewhere: limited
    EXPECT_TRUE (std::all_of (hostile[0].begin(), hostile[0].end(), [] (float v) { return std::isfinite (v); }));
}

TEST (CombLimiter, TopBandEmptyBelowTwentyFourKilohertz)
{
    // At 22.05 kHz the bins up to Nyquist belong to band 3: a 10.5 kHz comb over silence goes.
    const double rate = 22050.0;
    const auto song = sineAt (1000.0, 0.0, 0.0, rate);
    const auto original = sineAt (10500.0, 0.1, 0.0, rate);
    std::vector<Channel> comb{ original };
    const ChannelView view{ song.data(), (std::int32_t) limiterLength };
    limitCombToSong (&view, 1, comb, rate);
    EXPECT_LT (worstDeviation (comb[0], original, 0.0), 2e-3);
}

TEST (CombLimiter, CancelEndsAtTheNextFrame)
{
    const auto song = sineAt (1000.0, 0.1);
    const auto original = sineAt (1000.0, 0.2);
    const ChannelView view{ song.data(), (std::int32_t) limiterLength };

    std::atomic<bool> cancel{ false };
    std::vector<Channel> clear{ original }, plain{ original };
    limitCombToSong (&view, 1, clear, limiterRate, &cancel);
    limitCombToSong (&view, 1, plain, limiterRate);
    EXPECT_EQ (clear, plain);

    cancel = true;
    std::vector<Channel> stopped{ original };
    limitCombToSong (&view, 1, stopped, limiterRate, &cancel);
    EXPECT_EQ (stopped[0], original);
}
