/*
 * Tests the grid-rate estimator. scoreGridRateCandidates rates each entry of frameGridCandidates
 * over a set of channels, chooseGridRate picks one rate from those scores or 0 for none, and
 * estimateGridRate gives the chosen rate directly, reading only the span gridRateWindow returns.
 * Synthetic songs hold a comb of exact harmonics, alone or over shared pink noise, and a
 * parameterised suite checks that every candidate is recovered at 44.1 and 48 kHz. Further tests
 * pin the decision thresholds, the window bounds, per-channel maxima, cancellation, and inputs
 * that give no candidates.
 */
#include "air/grid/GridRateEstimate.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

using namespace gridtest;

namespace
{
constexpr double songSeconds = 60.0;
// Comb and noise are set to the same level, so loudness alone does not favour the comb.
const double combRms = dbToGainPow (-40.0);
const double noiseRms = dbToGainPow (-40.0);

// Pink noise per rate, built once per test program and shared by every case at that rate.
const Song& pinkNoiseSong (double fs)
{
    // std::map nodes do not move on insertion, so the returned reference stays valid while other
    // rates are added; the lock serialises the lookup and the first build.
    static std::map<double, Song> songs;
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard (lock);
    auto& song = songs[fs];
    // Empty channels mark an entry that operator[] has only just created.
    if (song.channels.empty())
    {
        song.fs = fs;
        const auto length = (std::int64_t) (songSeconds * fs);
        // Different seeds give the two channels different noise.
        song.channels = { makePinkNoise (length, noiseRms, 11), makePinkNoise (length, noiseRms, 12) };
    }
    return song;
}

// A 60 s stereo song holding a comb of exact harmonics of gridHz from 1 to 16 kHz with random
// phases at -40 dBFS, alone or over pink noise at -40 dBFS.
Song combSong (double fs, double gridHz, bool withNoise)
{
    Song song;
    song.fs = fs;
    const auto length = (std::int64_t) (songSeconds * fs);
    // For 46.875 Hz: first = ceil (21.33) = 22 and last = floor (341.33) = 341.
    const int first = (int) std::ceil (1000.0 / gridHz), last = (int) std::floor (16000.0 / gridHz);
    song.channels = { makeComb (fs, gridHz, first, last, combRms, length, 21),
                      makeComb (fs, gridHz, first, last, combRms, length, 22) };
    if (withNoise)
        for (size_t c = 0; c < 2; ++c)
            addInto (song.channels[c], pinkNoiseSong (fs).channels[c]);
    return song;
}

struct RateCase
{
    double fs;
    // An index into frameGridCandidates, not a rate.
    size_t candidate;
    bool withNoise;
};

// gtest calls this to print the parameter in failure messages.
void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << frameGridCandidates[c.candidate] << " Hz at " << c.fs << (c.withNoise ? " over pink noise" : " alone");
}

// The rate is written in millihertz, truncated to an integer, e.g. 48000Hz_46875mHz_alone, so
// names hold no decimal point.
std::string rateCaseName (const testing::TestParamInfo<RateCase>& info)
{
    const auto& c = info.param;
    return std::to_string ((int) c.fs) + "Hz_" + std::to_string ((int) (frameGridCandidates[c.candidate] * 1000.0))
           + "mHz_" + (c.withNoise ? "overPinkNoise" : "alone");
}

// The 46.875 Hz candidate, or every other one.
std::vector<RateCase> rateCases (bool the46875mHzCandidate)
{
    std::vector<RateCase> cases;
    for (const double fs : { 44100.0, 48000.0 })
        for (size_t i = 0; i < frameGridCandidates.size(); ++i)
            if ((frameGridCandidates[i] == 46.875) == the46875mHzCandidate)
                for (const bool noise : { false, true })
                    cases.push_back ({ fs, i, noise });
    return cases;
}

class GridRateOfComb : public testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P (GridRateOfComb, ReturnsTheCombRate)
{
    const auto& c = GetParam();
    const double rate = frameGridCandidates[c.candidate];
    const auto song = combSong (c.fs, rate, c.withNoise);
    const auto views = song.views();
    const auto scores = scoreGridRateCandidates (views.data(), 2, song.fs);
    // The table of all scores is printed only if the chosen rate is wrong.
    std::string table;
    for (const auto& s : scores)
        table +=
            std::to_string (s.rateHz) + ": " + std::to_string (s.score) + " (" + std::to_string (s.peakCount) + ")\n";
    EXPECT_EQ (chooseGridRate (scores), rate) << table;
}

// The other candidates run the same code on other numbers, for minutes of audio: "LongRun" in
// their names leaves them out of the sanitizer jobs.
INSTANTIATE_TEST_SUITE_P (Candidate46875mHz, GridRateOfComb, testing::ValuesIn (rateCases (true)), rateCaseName);
INSTANTIATE_TEST_SUITE_P (OtherCandidatesLongRun, GridRateOfComb, testing::ValuesIn (rateCases (false)), rateCaseName);

TEST (GridRateEstimate, PinkNoiseAloneHasNoGrid)
{
    for (const double fs : { 44100.0, 48000.0 })
    {
        const auto views = pinkNoiseSong (fs).views();
        EXPECT_EQ (estimateGridRate (views.data(), 2, fs), 0.0) << fs;
    }
}

// The cases pin the rule: the first candidate in order whose score is at least 0.75 of the best
// wins, provided it has at least 15 peaks and a score of at least 0.15.
TEST (GridRateEstimate, DecisionTakesTheFirstCloseCandidate)
{
    struct Case
    {
        const char* label;
        std::vector<GridRateScore> scores;
        double expected;
    } cases[] = {
        { "0.8 before 1.0 wins", { { 21.5, 0.8, 40 }, { 43.0, 1.0, 40 } }, 21.5 },
        { "0.75 of the best still wins", { { 21.5, 0.75, 40 }, { 43.0, 1.0, 40 } }, 21.5 },
        { "0.7 before 1.0 does not", { { 21.5, 0.7, 40 }, { 43.0, 1.0, 40 } }, 43.0 },
        { "14 peaks never qualify", { { 150.0, 0.9, 14 } }, 0.0 },
        { "15 peaks do", { { 150.0, 0.9, 15 } }, 150.0 },
        { "score 0.15 qualifies", { { 50.0, 0.15, 20 } }, 50.0 },
        { "score below 0.15 does not", { { 50.0, 0.1499, 20 } }, 0.0 },
        { "a weak best still needs 0.15", { { 50.0, 0.1, 20 }, { 75.0, 0.12, 20 } }, 0.0 },
        { "no records", {}, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseGridRate (c.scores), c.expected) << c.label;
}

// Songs up to 90 s are read whole; longer ones give 90 s starting at floor ((n - length) / 2),
// e.g. (8640003 - 4320000) / 2 = 2160001.
TEST (GridRateEstimate, WindowIsTheMiddleNinetySeconds)
{
    struct Case
    {
        std::int64_t n;
        double fs;
        std::int64_t begin, length;
    } cases[] = {
        { 2646000, 44100.0, 0, 2646000 },       // 60 s: whole
        { 3969000, 44100.0, 0, 3969000 },       // exactly 90 s
        { 8640000, 48000.0, 2160000, 4320000 }, // 3 minutes
        { 8640001, 48000.0, 2160000, 4320000 }, // floor of the half
        { 8640003, 48000.0, 2160001, 4320000 }, { 0, 48000.0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto window = gridRateWindow (c.n, c.fs);
        EXPECT_EQ (window.begin, c.begin) << c.n;
        EXPECT_EQ (window.length, c.length) << c.n;
    }

    // A 3-minute song with a 100 Hz grid in its middle 90 s and a louder 50 Hz grid (earlier in
    // the table, so it would win wherever it is read) around it.
    const double fs = 44100.0;
    // The extra sample makes the length odd, so the window start is floored.
    const std::int64_t n = (std::int64_t) (180.0 * fs) + 1;
    const auto window = gridRateWindow (n, fs);
    // The 50 Hz comb is 10 dB louder than the 100 Hz one and fills the whole song at first.
    auto song = makeComb (fs, 50.0, 20, 320, dbToGainPow (-30.0), n, 5);
    const auto middle = makeComb (fs, 100.0, 10, 160, combRms, n, 6);
    // Only the window is overwritten with the 100 Hz comb, so 100 Hz can win only if nothing
    // outside the window is read.
    for (std::int64_t k = window.begin; k < window.begin + window.length; ++k)
        song[(size_t) k] = middle[(size_t) k];
    const ChannelView view{ song.data(), (std::int32_t) song.size() };
    EXPECT_EQ (estimateGridRate (&view, 1, fs), 100.0);
}

TEST (GridRateEstimate, OneChannelWithTheGridIsEnough)
{
    const double fs = 48000.0;
    const auto length = (std::int64_t) (20.0 * fs);
    auto grid = makeComb (fs, 75.0, 14, 213, combRms, length, 8);
    addInto (grid, makePinkNoise (length, noiseRms, 9));
    const auto noise = makePinkNoise (length, noiseRms, 10);

    // The left channel is noise alone; the right holds the 75 Hz comb over other noise.
    const ChannelView stereo[] = { { noise.data(), (std::int32_t) length }, { grid.data(), (std::int32_t) length } };
    const auto both = scoreGridRateCandidates (stereo, 2, fs);
    const auto left = scoreGridRateCandidates (&stereo[0], 1, fs);
    const auto right = scoreGridRateCandidates (&stereo[1], 1, fs);
    ASSERT_EQ (both.size(), frameGridCandidates.size());
    ASSERT_EQ (left.size(), both.size());
    for (size_t i = 0; i < both.size(); ++i)
    {
        // For each candidate the two-channel result must equal the better single channel, taking
        // the left one on a tie.
        const auto& better = right[i].score > left[i].score ? right[i] : left[i];
        EXPECT_EQ (both[i].score, better.score) << both[i].rateHz;
        EXPECT_EQ (both[i].peakCount, better.peakCount) << both[i].rateHz;
    }
    EXPECT_EQ (chooseGridRate (both), 75.0);
    EXPECT_EQ (chooseGridRate (left), 0.0);

    // A clear flag changes nothing; a set one stops before the first candidate.
    std::atomic<bool> cancel{ false };
    const auto withFlag = scoreGridRateCandidates (stereo, 2, fs, &cancel);
    ASSERT_EQ (withFlag.size(), both.size());
    for (size_t i = 0; i < both.size(); ++i)
        EXPECT_EQ (withFlag[i].score, both[i].score);
    cancel = true;
    // A flag set before the call gives no records, and the estimate is then 0.
    EXPECT_TRUE (scoreGridRateCandidates (stereo, 2, fs, &cancel).empty());
    EXPECT_EQ (estimateGridRate (stereo, 2, fs, &cancel), 0.0);
}

TEST (GridRateEstimate, LowRatesAndEmptyInputHaveNoCandidates)
{
    // Below 16 samples per period for every candidate (fs / 150 < 16 and fs / 21.5 < 16 at 300 Hz).
    const Channel x (3000, 0.1f);
    const ChannelView view{ x.data(), 3000 };
    EXPECT_TRUE (scoreGridRateCandidates (&view, 1, 300.0).empty());
    EXPECT_EQ (estimateGridRate (&view, 1, 300.0), 0.0);
    // No channels, a null channel pointer and a NaN rate each give 0.
    EXPECT_EQ (estimateGridRate (&view, 0, 48000.0), 0.0);
    EXPECT_EQ (estimateGridRate (nullptr, 1, 48000.0), 0.0);
    EXPECT_EQ (estimateGridRate (&view, 1, std::nan ("")), 0.0);
}
