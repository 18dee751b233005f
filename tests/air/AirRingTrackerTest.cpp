#include "AirTestUtils.h"

#include "air/AirRingTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace airtest;

namespace
{
constexpr int fftSize = 4096;
constexpr double trackerRate = 48000.0;
constexpr double binHz = trackerRate / fftSize; // 11.71875 Hz

// A made-up spectrum: magnitude per bin in the real part.
struct Spectrum
{
    std::vector<float> re = std::vector<float> (fftSize, 0.0f);
    std::vector<float> im = std::vector<float> (fftSize, 0.0f);

    AirBandSpectrum view() const { return { re.data(), im.data(), fftSize, trackerRate }; }
};

Spectrum flatWithPeaks (float floor, std::initializer_list<std::pair<int, float>> peaks)
{
    Spectrum s;
    std::fill (s.re.begin(), s.re.end(), floor);
    for (const auto& [bin, magnitude] : peaks)
        s.re[(size_t) bin] = magnitude;
    return s;
}

// Both channels of the last 4096 samples of a signal, analysed as the tracker does.
AirBandFeatures analyse (const std::function<double (int, int)>& signal, double ringHz)
{
    std::vector<float> left (fftSize), right (fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        left[(size_t) i] = (float) signal (0, i);
        right[(size_t) i] = (float) signal (1, i);
    }
    AirFftTables tables;
    tables.build (fftSize);
    AirBandWork work;
    work.clear();
    return analyseAirBand (left.data(), right.data(), 0, tables, work, trackerRate, ringHz);
}

std::function<double (int, int)> sineWithNoise (double hz, double amplitude, double noiseAmplitude)
{
    auto noise = std::make_shared<std::vector<double>> (2 * fftSize);
    std::mt19937 generator (7);
    std::uniform_real_distribution<double> uniform (-noiseAmplitude, noiseAmplitude);
    for (auto& v : *noise)
        v = uniform (generator);
    return [=] (int c, int i)
    { return amplitude * std::sin (2.0 * pi * hz * i / trackerRate) + (*noise)[(size_t) (c * fftSize + i)]; };
}
} // namespace

TEST (AirRingTracker, BandMeanMagnitudeAtTheEdgesOfItsRange)
{
    // Magnitude k at bin k: a band's mean is the middle of its first and last bin.
    Spectrum ramp;
    for (int k = 0; k < fftSize; ++k)
        ramp.re[(size_t) k] = (float) k;
    const double scale = 0.375 * fftSize;

    struct Case
    {
        const char* label;
        double lo, hi, mean;
    };
    const Case cases[] = {
        { "inside: bins 426 (floor) to 512 (ceil)", 5000.0, 6000.0, (426 + 512) / 2.0 },
        { "below 20 Hz and above Nyquist - 20: bins 1 to 2047", 0.0, 30000.0, (1 + 2047) / 2.0 },
        { "one bin at the top: empty", 23990.0, 24000.0, 1.0e-6 },
        { "upside down: empty", 9000.0, 8000.0, 1.0e-6 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (bandMeanMagnitude (ramp.view(), c.lo, c.hi), c.mean / scale) << c.label;
}

TEST (AirRingTracker, FindPeakBinAtTheEdgesOfItsRange)
{
    struct Case
    {
        const char* label;
        Spectrum spectrum;
        double f;
        int bin;
        double magnitude;
    };
    const Case cases[] = {
        { "silence: the first bin of 9600..10400 Hz", flatWithPeaks (0.0f, {}), 10000.0, 819, 0.0 },
        { "equal peaks: the first", flatWithPeaks (1.0f, { { 870, 5.0f }, { 880, 5.0f } }), 10000.0, 870, 5.0 },
        { "beyond 400 Hz: not seen", flatWithPeaks (1.0f, { { 890, 9.0f }, { 860, 2.0f } }), 10000.0, 860, 2.0 },
        { "low: the range starts at bin 2 (20 Hz)", flatWithPeaks (1.0f, { { 1, 9.0f }, { 2, 3.0f } }), 100.0, 2, 3.0 },
        { "high: the range ends at bin 2046", flatWithPeaks (1.0f, { { 2047, 9.0f }, { 2046, 3.0f } }), 23900.0, 2046,
          3.0 },
        { "above Nyquist: empty range, default bin", flatWithPeaks (1.0f, {}), 30000.0, 2046, 0.0 },
        { "at 0 Hz: the default would be bin 1, the range is 2..34", flatWithPeaks (1.0f, { { 34, 2.0f } }), 0.0, 34,
          2.0 },
    };
    for (const auto& c : cases)
    {
        const auto peak = findPeakBin (c.spectrum.view(), c.f);
        EXPECT_EQ (peak.bin, c.bin) << c.label;
        EXPECT_DOUBLE_EQ (peak.magnitude, c.magnitude) << c.label;
    }
}

TEST (AirRingTracker, PeakProminenceAtItsLimits)
{
    // A peak 8 times the flat floor: 18.06 dB, wherever it is looked for within 20 Hz .. 0.9 x
    // Nyquist (21600 Hz); 0 outside.
    const auto at = [] (int bin) { return flatWithPeaks (1.0f, { { bin, 8.0f } }); };
    const double eightTimes = 20.0 * std::log10 (8.0);
    const double peakHz = 852 * binHz;
    struct Case
    {
        const char* label;
        int bin;
        double x, expected;
    };
    const Case cases[] = {
        { "inside", 1000, 1000 * binHz, eightTimes },        { "at 0.9 x Nyquist", 1843, 21600.0, eightTimes },
        { "just above 0.9 x Nyquist", 1843, 21600.01, 0.0 }, { "below 20 Hz", 1, 19.99, 0.0 },
        { "at 20 Hz: bin 2", 2, 20.0, eightTimes },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (peakProminenceAt (at (c.bin).view(), c.x, peakHz), c.expected, 1.0e-6) << c.label;
}

// A sine well above the noise stands out by the ratio of the two: twice the amplitude, 6 dB more.
// (Bin-centred, so that none of it leaks into the surroundings.) Silence has no prominence, no
// width and no harmonic neighbours.
TEST (AirRingTracker, ProminenceFollowsTheRingAndIsZeroOnSilence)
{
    const auto quiet = analyse (sineWithNoise (853 * binHz, 0.05, 1.0e-3), 10000.0);
    const auto loud = analyse (sineWithNoise (853 * binHz, 0.1, 1.0e-3), 10000.0);
    EXPECT_GT (quiet.prominenceDb, 30.0);
    EXPECT_NEAR (loud.prominenceDb - quiet.prominenceDb, 20.0 * std::log10 (2.0), 0.05);

    const auto silence = analyse ([] (int, int) { return 0.0; }, 10000.0);
    EXPECT_EQ (silence.prominenceDb, 0.0);
    EXPECT_EQ (silence.widthHz, 0.0);
    EXPECT_EQ (silence.harmonicFactor, 1.0);
    for (const double band : { silence.lowBand, silence.highBand, silence.broadBand })
        EXPECT_EQ (band, 0.0);
}

// The Hann window puts half the peak into each neighbour of a bin-centred sine, and two equal
// peak bins with neighbours at a fifth of them between bins.
TEST (AirRingTracker, WidthOfASine)
{
    struct Case
    {
        const char* label;
        double bin;
        double widthBins;
    };
    const Case cases[] = { { "bin-centred", 853.0, 2.0 }, { "between two bins", 853.5, 3.0 } };
    for (const auto& c : cases)
    {
        const auto f = analyse ([&] (int, int i) { return 0.5 * std::sin (2.0 * pi * c.bin * i / fftSize); }, 10000.0);
        EXPECT_DOUBLE_EQ (f.widthHz, c.widthBins * binHz) << c.label;
    }
}

TEST (AirRingTracker, HarmonicFactorFromTheOctaveNeighbours)
{
    // The ring at bin 852 (9984 Hz); its octaves at bins 1704 and 426.
    struct Case
    {
        const char* label;
        int octaveBin;
        double octaveDb, expected;
    };
    const Case cases[] = {
        { "no neighbour", 0, 0.0, 1.0 },    { "6 dB above", 1704, 6.0, 1.0 },  { "12 dB above", 1704, 12.0, 0.5 },
        { "18 dB above", 1704, 18.0, 0.0 }, { "24 dB below", 426, 24.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto s = flatWithPeaks (1.0f, { { 852, 1000.0f } });
        if (c.octaveBin > 0)
            s.re[(size_t) c.octaveBin] = (float) std::pow (10.0, c.octaveDb / 20.0);
        EXPECT_NEAR (measureBandFeatures (s.view(), 10000.0).harmonicFactor, c.expected, 1.0e-6) << c.label;
    }

    // Two equally strong sines an octave apart: no ring, an instrument.
    const auto twoTones = analyse (
        [] (int, int i)
        { return 0.3 * std::sin (2.0 * pi * 852 * i / fftSize) + 0.3 * std::sin (2.0 * pi * 1704 * i / fftSize); },
        10000.0);
    EXPECT_EQ (twoTones.harmonicFactor, 0.0);
    EXPECT_GT (twoTones.prominenceDb, 18.0);
}

TEST (AirRingTracker, StationarityScore)
{
    const double swinging = 1.0 - 0.65 / 0.85; // variation 1 (or a mean of 0.5 and below)
    struct Case
    {
        const char* label;
        std::vector<double> inputs;
        double expected;
    };
    const Case cases[] = {
        { "one entry", { 10.0 }, 1.0 },
        { "constant", std::vector<double> (60, 10.0), 1.0 },
        { "alternating 0 and 20", { 0, 20, 0, 20, 0, 20 }, swinging },
        { "constant near 0", std::vector<double> (10, 0.4), swinging },
        { "alternating 5 and 15: variation 0.5", { 5, 15, 5, 15 }, 1.0 - 0.15 / 0.85 },
        { "alternating 9 and 11: variation 0.1", { 9, 11, 9, 11 }, 1.0 },
    };
    for (const auto& c : cases)
    {
        AirTrackerState state;
        double score = -1.0;
        for (const double x : c.inputs)
            score = stationarityScore (state, x);
        EXPECT_NEAR (score, c.expected, 1.0e-12) << c.label;
    }

    // Past 48 entries the oldest are overwritten: 24 of 10 and 24 of 30 remain.
    AirTrackerState state;
    for (int i = 0; i < 48; ++i)
        stationarityScore (state, 10.0);
    double score = 0.0;
    for (int i = 0; i < 24; ++i)
        score = stationarityScore (state, 30.0);
    EXPECT_TRUE (state.historyFull);
    EXPECT_EQ (state.historyIndex, 24);
    EXPECT_NEAR (score, 1.0 - 0.15 / 0.85, 1.0e-12);
}

// Three steps from the reset state, worked out by hand.
TEST (AirRingTracker, UpdateStepsWorkedOutByHand)
{
    AirTrackerSettings s;
    s.fillAmount = 0.5;
    s.boost = 2.0;
    s.transientLift = 0.6;
    s.gloss = 0.5;
    s.fillOn = true;
    s.depthDb = -12.0;
    s.q = 6.0;
    s.cascade = true;
    s.adaptDepth = true;
    s.adaptQ = true;

    AirBandFeatures f;
    f.lowBand = 0.004;
    f.highBand = 0.001;
    f.broadBand = 0.002;
    f.prominenceDb = 12.0;
    f.widthHz = 200.0;
    f.harmonicFactor = 0.5;

    AirTrackerState t;
    auto r = updateAirTracker (t, f, s);
    // airLevel = 0.12 x 1.9 x sqrt(0.001 x 0.004) = 0.000456, level = 140 x that = 0.06384.
    EXPECT_NEAR (t.airLevel, 0.000456, 1.0e-15);
    // widthSmooth 30 keeps narrow at 1; harmonic = 0.88 + 0.06 = 0.94; stationarity 1 (one entry);
    // ringScore = 0.18 x 12 x 0.94 = 2.0304; fillRingFactor = 1 - 2.0304 / 18 = 0.8872.
    EXPECT_NEAR (t.ringScore, 2.0304, 1.0e-12);
    EXPECT_NEAR (r.fillRingFactor, 0.8872, 1.0e-12);
    EXPECT_EQ (r.stationarity, 1.0);
    // strength = 2.0304 / 22; depth = -12 x (0.25 + 0.75 strength) = -3.83062; halved by cascade.
    EXPECT_NEAR (r.depthDb, -3.830618181818182, 1.0e-12);
    EXPECT_NEAR (r.depth1Db, -1.915309090909091, 1.0e-12);
    EXPECT_NEAR (r.depth2Db, -1.915309090909091, 1.0e-12);
    // q = 6 x (0.5 + 0.5 strength).
    EXPECT_NEAR (r.q, 3.2768727272727274, 1.0e-12);
    // The first broad value is a jump from nothing: hold 6, holdGain = 0.78 + 0.22 x 0.06.
    EXPECT_EQ (t.holdCount, 6);
    EXPECT_NEAR (t.holdGain, 0.7932, 1.0e-12);
    // levelDb starts at the broad band's -53.98 dB; duck stays 1.
    EXPECT_NEAR (t.levelDb, 20.0 * std::log10 (0.002 + 1.0e-12), 1.0e-9);
    EXPECT_EQ (t.duckGain, 1.0);
    // drive = (0.06384 x 2 / 10)^0.72 x 0.5 x 0.33; lift = 1 + 4.5 x 0.06384 x 0.6;
    // shares 0.756 (low) and 0.676 (high); g = lift x 1.18 x drive x 0.8872 x 0.7932.
    EXPECT_NEAR (r.lowGain, 0.003785270387033873, 1.0e-12);
    EXPECT_NEAR (r.highGain, 0.003384712674120236, 1.0e-12);
    EXPECT_NEAR (r.topGain, 0.002016696818488799, 1.0e-12);

    // A jump of the broad band to 5 times: the hold grows by 6 more.
    f.broadBand = 0.01;
    r = updateAirTracker (t, f, s);
    EXPECT_EQ (t.holdCount, 12);
    EXPECT_NEAR (t.holdGain, 0.631896, 1.0e-12);
    EXPECT_NEAR (t.ringScore, 3.58128, 1.0e-12);
    EXPECT_NEAR (r.lowGain, 0.0049597949979855414, 1.0e-12);
    EXPECT_NEAR (r.highGain, 0.004003568666562657, 1.0e-12);
    EXPECT_NEAR (r.topGain, 0.002533859979099384, 1.0e-12);

    // Silence: duck = 0 pulls duckGain down by 0.42; the prominences 12, 12, 0 score 0.5799.
    r = updateAirTracker (t, AirBandFeatures{ 0.0, 0.0, 0.0, 0.0, 0.0, 1.0 }, s);
    EXPECT_NEAR (t.duckGain, 0.58, 1.0e-12);
    EXPECT_EQ (t.holdCount, 11);
    EXPECT_NEAR (r.stationarity, 0.5798743750746499, 1.0e-12);
    EXPECT_NEAR (r.depthDb, -4.201356654545455, 1.0e-12);
    EXPECT_NEAR (r.lowGain, 0.0019259302609393961, 1.0e-12);
    EXPECT_NEAR (r.topGain, 0.0010517407541842639, 1.0e-12);

    // Without the fill the three gains are 0; without adaptation depth and Q are the settings.
    s.fillOn = false;
    s.adaptDepth = s.adaptQ = s.cascade = false;
    s.q = 0.0;
    r = updateAirTracker (t, f, s);
    EXPECT_EQ (r.lowGain + r.highGain + r.topGain, 0.0);
    EXPECT_EQ (r.depth1Db, -12.0);
    EXPECT_EQ (r.depth2Db, 0.0);
    EXPECT_EQ (r.q, 8.0) << "Q 0 counts as 8";
}

TEST (AirRingTracker, AnalysisPeriodPerRate)
{
    const std::pair<double, int> cases[] = { { 48000.0, 800 }, { 44100.0, 735 }, { 96000.0, 1600 }, { 4000.0, 128 } };
    for (const auto& [fs, period] : cases)
    {
        AirRingTracker tracker;
        tracker.prepare (fs);
        EXPECT_EQ (tracker.getPeriod(), period) << fs;
    }
}

// On silence the adaptive notch settles at a quarter of the depth and half the Q; on a strong,
// steady, narrow ring at the full depth and Q. Cascade splits either over both sections.
TEST (AirRingTracker, AdaptiveNotchFollowsTheRing)
{
    struct Case
    {
        const char* label;
        double ringAmplitude;
        bool cascade;
        double depth1, depth2, q;
    };
    const Case cases[] = {
        { "silence", 0.0, false, -3.0, 0.0, 4.0 },
        { "silence, cascade", 0.0, true, -1.5, -1.5, 4.0 },
        { "steady ring", 0.3, false, -12.0, 0.0, 8.0 },
        { "steady ring, cascade", 0.3, true, -6.0, -6.0, 8.0 },
    };
    for (const auto& c : cases)
    {
        AirSettings s;
        s.cutFreq = 10000.0;
        s.cutDepth = -12.0;
        s.cutQ = 8.0;
        s.cascade = c.cascade;
        s.adaptDepth = s.adaptQ = true;

        AirRingTracker tracker;
        tracker.prepare (trackerRate);
        AirNotchSection first, second;
        tracker.setSettings (s, first, second);
        ASSERT_TRUE (tracker.isAdapting());

        std::mt19937 generator (3);
        std::uniform_real_distribution<float> noise (-1.0e-3f, 1.0e-3f);
        for (int i = 0; i < 48000; ++i)
        {
            const double ring = c.ringAmplitude * std::sin (2.0 * pi * 10000.0 * i / trackerRate);
            const float quiet = c.ringAmplitude > 0.0 ? 1.0f : 0.0f;
            tracker.feed ((float) ring + quiet * noise (generator), (float) ring + quiet * noise (generator), first,
                          second);
        }

        EXPECT_TRUE (tracker.hasResult()) << c.label;
        if (c.ringAmplitude > 0.0)
            EXPECT_GE (tracker.getState().ringScore, 22.0) << c.label;
        else
            EXPECT_EQ (tracker.getState().ringScore, 0.0) << c.label;
        EXPECT_NEAR (first.targetGainDb, c.depth1, 1.0e-12) << c.label;
        EXPECT_NEAR (second.targetGainDb, c.depth2, 1.0e-12) << c.label;
        EXPECT_NEAR (first.targetQ, c.q, 1.0e-12) << c.label;
        EXPECT_NEAR (second.targetQ, c.q, 1.0e-12) << c.label;
        for (const auto* section : { &first, &second })
        {
            EXPECT_EQ (section->tauGain, 0.15) << c.label;
            EXPECT_EQ (section->tauQ, 0.15) << c.label;
            EXPECT_EQ (section->targetFreq, 10000.0) << c.label;
            EXPECT_EQ (section->tauFreq, 0.012) << c.label;
        }

        // Adaptation off: the fixed targets at once, gliding with 0.012 s.
        s.adaptDepth = s.adaptQ = false;
        tracker.setSettings (s, first, second);
        EXPECT_FALSE (tracker.isAdapting());
        EXPECT_EQ (first.targetGainDb, c.cascade ? -6.0 : -12.0) << c.label;
        EXPECT_EQ (second.targetGainDb, c.cascade ? -6.0 : 0.0) << c.label;
        EXPECT_EQ (first.targetQ, 8.0) << c.label;
        EXPECT_EQ (first.tauGain, 0.012) << c.label;
        EXPECT_EQ (second.tauQ, 0.012) << c.label;
    }
}

// Only what adapts follows the tracker: adaptive Q with a fixed depth keeps the depth's target.
TEST (AirRingTracker, OnlyWhatAdaptsFollows)
{
    AirSettings s;
    s.cutDepth = -10.0;
    s.cutQ = 6.0;
    s.adaptQ = true;
    AirRingTracker tracker;
    tracker.prepare (trackerRate);
    AirNotchSection first, second;
    tracker.setSettings (s, first, second);
    for (int i = 0; i < 4 * tracker.getPeriod(); ++i)
        tracker.feed (0.0f, 0.0f, first, second);
    EXPECT_EQ (first.targetGainDb, -10.0);
    EXPECT_EQ (first.tauGain, 0.012);
    EXPECT_EQ (first.targetQ, 3.0);
    EXPECT_EQ (first.tauQ, 0.15);
}

// Through the module: the tracker runs only while adapting and stands still otherwise; switched
// off, the notch returns to the fixed targets within one block.
TEST (AirRingTracker, InTheModuleItRunsOnlyWhileAdapting)
{
    AirRepair air;
    air.prepare ({ trackerRate, 512, 2 });
    auto s = enabledSettings();
    s.cutDepth = -12.0;
    s.adaptDepth = true;
    air.setSettings (s);
    const auto input = sine (96000, 10000.0, trackerRate, 0.3f);
    run (air, input);
    const auto& tracker = air.getRingTracker();
    ASSERT_TRUE (tracker.hasResult());
    EXPECT_NEAR (air.getRingNotch (0).targetGainDb, -12.0, 1.0e-9);
    EXPECT_NEAR (air.getRingNotch (0).gainDb, -12.0, 0.01);

    s.adaptDepth = false;
    s.cutDepth = -4.0;
    air.setSettings (s);
    const auto frozen = tracker.getState();
    run (air, noise (512, 0.5f, 1));
    EXPECT_EQ (air.getRingNotch (0).targetGainDb, -4.0);
    EXPECT_EQ (air.getRingNotch (0).tauGain, 0.012);

    run (air, noise (9000, 0.5f, 2));
    EXPECT_EQ (tracker.getState().ringScore, frozen.ringScore);
    EXPECT_EQ (tracker.getState().historyIndex, frozen.historyIndex);
}
