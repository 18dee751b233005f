#include "air/grid/FrameGridAnalysis.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>

using namespace gridtest;

namespace
{
struct AnalysedSong
{
    CombSong song;
    AirFramesAnalysis result;
    std::vector<double> progress;
};

// 60 s stereo songs analysed once for all the tests that read them: 46.875 Hz at 48 kHz with the
// 4-8 kHz noise power modulated +-50 % at the grid rate, and 50 Hz at 44.1 kHz.
const AnalysedSong& analysedSong (bool at48k)
{
    static AnalysedSong songs[2];
    auto& s = songs[at48k ? 0 : 1];
    if (s.song.song.channels.empty())
    {
        const double analysisRate = at48k ? 48000.0 : 44100.0;
        s.song = makeCombSong (analysisRate, at48k ? 46.875 : 50.0, 60.0, 1, at48k ? 0.5 : 0.0);
        auto channels = s.song.song.channels;
        s.result = analyseFrameGrid (
            channels, 2, analysisRate, [&s] (double p) { s.progress.push_back (p); }, nullptr);
    }
    return s;
}
} // namespace

// Two 60-second songs: "LongRun" leaves it out of the sanitizer jobs (the shorter songs below run
// the same passes).
TEST (FrameGridAnalysis, FindsTheCombAndFlattensTheBuzzLongRun)
{
    for (const bool at48k : { true, false })
    {
        const auto& s = analysedSong (at48k);
        const auto& r = s.result;
        ASSERT_TRUE (r.ok) << r.message;
        EXPECT_TRUE (r.message.isEmpty());
        EXPECT_EQ (r.gridHz, at48k ? 46.875 : 50.0);
        EXPECT_EQ (r.channels, 2);
        EXPECT_EQ (r.parts, 1);
        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (r.comb[c].size(), s.song.comb[c].size());
            ASSERT_EQ (r.buzz[c].size(), s.song.comb[c].size());
            const double below = errorBelowDb (r.comb[c], s.song.comb[c]);
            EXPECT_GE (below, 14.0) << at48k << " channel " << c;
            RecordProperty ("combErrorBelowDb_" + std::to_string (at48k ? 48 : 44) + "_" + std::to_string (c),
                            std::to_string (below));
        }
        // The comb is the -40 dBFS comb in a -20 dBFS song.
        EXPECT_NEAR (r.combDb, -20.0, 1.0);
        EXPECT_LT (r.buzzDb, r.combDb);
    }

    const auto& s = analysedSong (true);
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& x = s.song.song.channels[c];
        Channel corrected (x);
        addInto (corrected, s.result.buzz[c]);
        const double before = gridRateModulation (x, 48000.0, 46.875, 4000.0, 8000.0);
        const double after = gridRateModulation (corrected, 48000.0, 46.875, 4000.0, 8000.0);
        RecordProperty ("buzzModulationLoweredDb_" + std::to_string (c),
                        std::to_string (20.0 * std::log10 (before / after)));
        EXPECT_GE (20.0 * std::log10 (before / after), 10.0) << "channel " << c;
    }
}

namespace
{
constexpr double analysisRate = 48000.0, analysisGridHz = 46.875;

// 10 s mono: the comb song's first channel.
std::vector<std::vector<float>> shortMonoSong (double seconds = 10.0)
{
    return { makeCombSong (analysisRate, analysisGridHz, seconds, 4).song.channels[0] };
}

AirFramesAnalysis analyseFrames (std::vector<std::vector<float>> channels, int channelCount, double rate,
                                 const GridProgress& progress = {}, const std::atomic<bool>* cancel = nullptr)
{
    return analyseFrameGrid (channels, channelCount, rate, progress, cancel);
}
} // namespace

TEST (FrameGridAnalysis, EightSecondsIsTheShortestSong)
{
    // 44100/1024 Hz at 44.1 kHz: exactly 8 s is 16 blocks, analysed on the short path.
    const double rate = 44100.0, grid = 44100.0 / 1024.0;
    auto song = makeCombSong (rate, grid, 8.0, 6).song.channels;
    ASSERT_EQ (song[0].size(), 352800u);
    const auto whole = analyseFrames (song, 2, rate);
    EXPECT_TRUE (whole.ok) << whole.message;
    EXPECT_EQ (whole.gridHz, grid);
    EXPECT_EQ (whole.comb[1].size(), 352800u);

    for (auto& channel : song)
        channel.pop_back();
    const auto tooShort = analyseFrames (song, 2, rate);
    EXPECT_FALSE (tooShort.ok);
    EXPECT_EQ (tooShort.message, "file shorter than 8 s");
    EXPECT_EQ (tooShort.gridHz, 0.0);
    EXPECT_TRUE (tooShort.comb[0].empty());
    EXPECT_EQ (tooShort.combDb, -200.0);

    for (const auto& empty : { std::vector<std::vector<float>>{}, std::vector<std::vector<float>>{ {} } })
        EXPECT_EQ (analyseFrames (empty, 1, rate).message, "file shorter than 8 s");
}

TEST (FrameGridAnalysis, NoiseAloneHasNoGrid)
{
    const auto noise = makeSpectralPinkNoise ((std::int64_t) (10 * analysisRate), analysisRate, 8).rest;
    const auto r = analyseFrames ({ noise }, 1, analysisRate);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "no frame grid found (not a generated song?)");
    EXPECT_EQ (r.gridHz, 0.0);
    EXPECT_EQ (r.parts, 1);
    EXPECT_TRUE (r.comb[0].empty() && r.buzz[0].empty());
    EXPECT_EQ (r.buzzDb, -200.0);

    // Rates at which no candidate fits.
    for (const double rate : { 0.0, -48000.0, std::nan ("") })
        EXPECT_EQ (analyseFrames ({ noise }, 1, rate).message, "no frame grid found (not a generated song?)") << rate;
}

TEST (FrameGridAnalysis, MonoSongAndItsProgress)
{
    auto song = shortMonoSong();
    const size_t n = song[0].size();
    song.push_back (std::vector<float> (n, 0.5f)); // not read: the count says one channel
    std::vector<double> reported;
    const auto r = analyseFrames (song, 1, analysisRate, [&reported] (double p) { reported.push_back (p); });
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.channels, 1);
    EXPECT_EQ (r.comb[0].size(), n);
    EXPECT_EQ (r.buzz[0].size(), n);
    EXPECT_TRUE (r.comb[1].empty() && r.buzz[1].empty());
    EXPECT_EQ (r.gridToneCount[1], 0);

    // 0.06, 0.12, the tone passes inside 0.12..0.5, twelve buzz bands up to 1, then 1.
    ASSERT_GE (reported.size(), 16u);
    EXPECT_EQ (reported[0], 0.06);
    EXPECT_EQ (reported[1], 0.12);
    EXPECT_TRUE (std::is_sorted (reported.begin(), reported.end()));
    EXPECT_NE (std::find (reported.begin(), reported.end(), 0.5), reported.end());
    for (int band = 1; band <= 12; ++band)
        EXPECT_DOUBLE_EQ (reported[reported.size() - 14 + (size_t) band], 0.5 + 0.5 * band / 12.0) << band;
    EXPECT_EQ (reported.back(), 1.0);
    for (size_t i = 2; i + 13 < reported.size(); ++i)
        EXPECT_TRUE (reported[i] >= 0.12 && reported[i] <= 0.5) << reported[i];
}

TEST (FrameGridAnalysis, ACancelAtEachTestPointEndsTheRun)
{
    const auto song = shortMonoSong();
    const auto full = analyseFrames (song, 1, analysisRate);
    ASSERT_TRUE (full.ok);

    struct Case
    {
        const char* label;
        std::function<bool (double)> at; // sets the flag at the first progress value it accepts
        bool gridFound, combFilled, buzzFilled;
    } cases[] = {
        { "before the run", nullptr, false, false, false },
        { "after the rate estimate", [] (double p) { return p == 0.06; }, true, false, false },
        { "after the comb tracking", [] (double p) { return p == 0.12; }, true, false, false },
        { "in the tone detection", [] (double p) { return p > 0.12 && p < 0.24; }, true, false, false },
        { "in the tone resynthesis", [] (double p) { return p >= 0.24 && p < 0.5; }, true, true, false },
        { "in the buzz pass", [] (double p) { return p > 0.5 && p < 1.0; }, true, true, true },
        { "at the end", [] (double p) { return p == 1.0; }, true, true, true },
    };
    for (const auto& c : cases)
    {
        std::atomic<bool> cancel{ c.at == nullptr };
        bool fired = c.at == nullptr;
        const auto r = analyseFrames (
            song, 1, analysisRate,
            [&] (double p)
            {
                if (!fired && c.at (p))
                    fired = cancel = true;
            },
            &cancel);
        EXPECT_TRUE (fired) << c.label;
        EXPECT_FALSE (r.ok) << c.label;
        EXPECT_EQ (r.message, "cancelled") << c.label;
        EXPECT_EQ (r.gridHz > 0.0, c.gridFound) << c.label;
        EXPECT_EQ (r.comb[0].size(), c.combFilled ? song[0].size() : 0u) << c.label;
        EXPECT_EQ (r.buzz[0].size(), c.buzzFilled ? song[0].size() : 0u) << c.label;
        EXPECT_EQ (r.combDb, -200.0) << c.label;
    }

    // In the buzz pass after its first band, the buzz holds that band alone: not the whole.
    std::atomic<bool> cancel{ false };
    const auto partly = analyseFrames (
        song, 1, analysisRate, [&cancel] (double p) { cancel = cancel || p > 0.5; }, &cancel);
    EXPECT_EQ (partly.comb[0], full.comb[0]);
    EXPECT_NE (partly.buzz[0], full.buzz[0]);
    EXPECT_TRUE (std::any_of (partly.buzz[0].begin(), partly.buzz[0].end(), [] (float x) { return x != 0.0f; }));
}

TEST (FrameGridAnalysis, RunningOutOfMemoryFreesTheCorrections)
{
    // The allocation failure is raised where the run reports progress: after the rate estimate,
    // inside the tone detection, the tone resynthesis and the buzz pass, and at the very end
    // (with both corrections made).
    const auto song = shortMonoSong();
    for (const double at : { 0.06, 0.13, 0.3, 0.55, 1.0 })
    {
        const auto r = analyseFrames (song, 1, analysisRate,
                                      [at] (double p)
                                      {
                                          if (p >= at)
                                              throw std::bad_alloc();
                                      });
        EXPECT_FALSE (r.ok) << at;
        EXPECT_EQ (r.message, "not enough memory") << at;
        EXPECT_EQ (r.gridHz, analysisGridHz) << at;
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ (r.comb[c].capacity(), 0u) << at;
            EXPECT_EQ (r.buzz[c].capacity(), 0u) << at;
        }
    }
}

TEST (FrameGridAnalysis, NonFiniteAndHugeSamplesAreMadeSafe)
{
    // Samples that are not finite are zeroed in the song and the analysis goes on.
    auto song = shortMonoSong();
    const float notFinite[] = { std::nanf (""), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    for (size_t k = 0; k < song[0].size(); k += 4801)
        song[0][k] = notFinite[(k / 4801) % 3];
    const auto r = analyseFrameGrid (song, 1, analysisRate, {}, nullptr);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.gridHz, analysisGridHz);
    EXPECT_EQ (song[0][0], 0.0f);
    EXPECT_EQ (song[0][4801], 0.0f);
    auto allFinite = [] (const std::vector<float>& x)
    { return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); }); };
    EXPECT_TRUE (allFinite (r.comb[0]) && allFinite (r.buzz[0]));

    // Samples near the float limit hide the grid, but nothing overflows on the way.
    for (size_t k = 0; k < song[0].size(); k += 4801)
        song[0][k] = (k / 4801) % 2 == 0 ? 3.0e38f : -3.0e38f;
    const auto huge = analyseFrameGrid (song, 1, analysisRate, {}, nullptr);
    EXPECT_TRUE (huge.ok || huge.message == "no frame grid found (not a generated song?)") << huge.message;
    EXPECT_TRUE (allFinite (huge.comb[0]) && allFinite (huge.buzz[0]));
    EXPECT_FALSE (std::isnan (huge.combDb) || std::isnan (huge.buzzDb));
}

TEST (FrameGridAnalysis, AStitchedSongIsModelledPartByPart)
{
    // 40 s mono: a comb of 1-8 kHz at -40 dBFS over white noise at -60 dBFS moves by 0.3 period
    // at the start of block 41 (20.1 s): two parts at the one rate.
    const auto length = (std::int64_t) (40 * analysisRate), seam = (std::int64_t) 41 * 23552;
    const auto comb = makeComb (analysisRate, analysisGridHz, 22, 170, dbToGainPow (-40.0), length, 30, 0.3, seam);
    auto x = makeWhiteNoise (length, dbToGainPow (-60.0), 31);
    addInto (x, comb);
    const auto r = analyseFrames ({ x }, 1, analysisRate);
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.parts, 2);
    EXPECT_EQ (r.gridHz, analysisGridHz);

    // The correction takes the new shape right at the seam (a single model across it falls to
    // about 0.85 there).
    auto correlation = [&] (std::int64_t from, std::int64_t to)
    {
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (std::int64_t k = from; k < to; ++k)
        {
            sxy += (double) r.comb[0][(size_t) k] * comb[(size_t) k];
            sxx += (double) r.comb[0][(size_t) k] * r.comb[0][(size_t) k];
            syy += (double) comb[(size_t) k] * comb[(size_t) k];
        }
        return sxy / std::sqrt (sxx * syy);
    };
    for (const auto& [from, to] :
         { std::pair (seam - 24000, seam), std::pair (seam, seam + 24000), std::pair ((std::int64_t) 0, length) })
    {
        EXPECT_GT (correlation (from, to), 0.95) << from;
    }
}

TEST (FrameGridAnalysis, EnergyRatio)
{
    const std::vector<float> input[] = { std::vector<float> (100, 1.0f), std::vector<float> (100, -1.0f) };
    const std::vector<float> tenth[] = { std::vector<float> (100, 0.1f), std::vector<float> (100, 0.1f) };
    const std::vector<float> silent[] = { std::vector<float> (100, 0.0f), {} };
    EXPECT_NEAR (energyRatioDb (tenth, 2, 100, input), -20.0, 1e-6);
    // A silent correction is finite: 10 log10(1e-30 / 100).
    EXPECT_NEAR (energyRatioDb (silent, 1, 100, input), -320.0, 1e-9);
    EXPECT_EQ (energyRatioDb (tenth, 0, 100, input), 0.0);
    // Only the first n samples count.
    EXPECT_NEAR (energyRatioDb (input, 1, 50, input), 0.0, 1e-12);
}
