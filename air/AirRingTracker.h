#pragma once

#include "air/AirFft.h"
#include "air/AirSections.h"
#include "air/AirSettings.h"

#include <array>
#include <cstdint>
#include <vector>

// The band tracker: how strongly and how narrowly a ring stands out at its frequency, and what
// the notch and the fill make of that. One analysis looks at the last 4096 samples of both
// channels; one tracker step turns its features into notch depth and Q and three fill gains.

// What one analysis of the band around the ring finds (the mean of both channels).
struct AirBandFeatures
{
    double lowBand = 0.0;        // mean magnitude just below the ring, divided by 0.375 N
    double highBand = 0.0;       // the same just above it
    double broadBand = 0.0;      // the same over 2000..18000 Hz
    double prominenceDb = 0.0;   // the ring's peak over its surroundings, 0 or more
    double widthHz = 0.0;        // the peak's width where it is 3 dB down
    double harmonicFactor = 0.0; // 1 when neither octave neighbour has a peak of its own
};

struct AirTrackerSettings
{
    double fillAmount = 0.0;
    double boost = 1.0;
    double transientLift = 0.0;
    double gloss = 0.0;
    bool fillOn = false;
    double depthDb = 0.0; // the notch depth setting
    double q = 8.0;       // the notch Q setting; 0 counts as 8
    bool cascade = false;
    bool adaptDepth = false;
    bool adaptQ = false;
};

// The tracker's memory between analyses; a default-made state is the reset state.
struct AirTrackerState
{
    static constexpr int historySize = 48;

    double airLevel = 0.0;
    double airTrend = 0.0;
    double ringScore = 0.0;
    double widthSmooth = 0.0;
    double harmonic = 1.0;
    double lowShare = 0.72;
    double highShare = 0.72;
    double broadFast = 0.0;
    double broadSlow = 0.0;
    std::int32_t holdCount = 0;
    double holdGain = 1.0;
    double levelDb = -120.0;
    double duckGain = 1.0;
    std::array<float, historySize> history{}; // recent prominences, for the stationarity score
    std::int32_t historyIndex = 0;
    bool historyFull = false;
};

struct AirTrackerResult
{
    double lowGain = 0.0; // fill gains
    double highGain = 0.0;
    double topGain = 0.0;
    double depth1Db = 0.0; // notch section gains
    double depth2Db = 0.0;
    double q = 8.0;       // notch Q
    double depthDb = 0.0; // the depth before the cascade split
    double fillRingFactor = 1.0;
    double stationarity = 0.0;
};

// One channel's spectrum (bins 0..N/2 - 1 are read) with the frequency-to-bin rule of the
// band measurements: h Hz lies at bin h / (fs / 2) x N / 2.
struct AirBandSpectrum
{
    const float* re = nullptr;
    const float* im = nullptr;
    std::int32_t size = 0; // N
    double sampleRate = 48000.0;

    double magnitude (std::int32_t bin) const noexcept;
    double toBins (double hz) const noexcept { return hz / (sampleRate / 2.0) * (double) (size / 2); }
    double nyquist() const noexcept { return sampleRate / 2.0; }
    std::int32_t half() const noexcept { return size / 2; }
};

struct AirPeakBin
{
    std::int32_t bin = 1;
    double magnitude = 0.0;
};

// Mean magnitude over the bins of lo..hi Hz (edges kept 20 Hz inside the spectrum), divided by
// 0.375 N (the Hann window's power sum), so white noise reads alike at any size.
double bandMeanMagnitude (const AirBandSpectrum& spectrum, double lo, double hi) noexcept;

// The strongest bin within 400 Hz of f (the first of equals).
AirPeakBin findPeakBin (const AirBandSpectrum& spectrum, double f) noexcept;

// How far the bin at x Hz stands above its neighbours, in dB, for the octave check of a peak
// found at peakHz; 0 outside 20 Hz .. 0.9 x Nyquist.
double peakProminenceAt (const AirBandSpectrum& spectrum, double x, double peakHz) noexcept;

AirBandFeatures measureBandFeatures (const AirBandSpectrum& spectrum, double ringHz) noexcept;

// The six work arrays of one analysis, consecutive: the packed input and both channels' spectra.
struct AirBandWork
{
    enum Vector
    {
        packedRe,
        packedIm,
        leftRe,
        leftIm,
        rightRe,
        rightIm,
        numVectors
    };

    static constexpr std::int32_t size = 4096;

    std::array<std::vector<float>, numVectors> vectors;

    float* operator[] (Vector v) noexcept { return vectors[(size_t) v].data(); }

    // Each vector becomes exactly `size` zeros. Allocates: prepare only.
    void clear();
};

// Both rings (oldest sample at `oldest`) windowed into one complex transform, split into the
// two channels' spectra, measured, and the two measurements averaged field by field.
AirBandFeatures analyseAirBand (const float* leftRing, const float* rightRing, std::int32_t oldest,
                                const AirFftTables& tables, AirBandWork& work, double sampleRate,
                                double ringHz) noexcept;

// Writes x into the 48-entry history and scores how steady the recent entries are: 1 for
// steady values above 0.5, about 0.24 when they swing by their own size or stay near 0.
double stationarityScore (AirTrackerState& state, double x) noexcept;

AirTrackerResult updateAirTracker (AirTrackerState& state, const AirBandFeatures& features,
                                   const AirTrackerSettings& settings) noexcept;

// The last 4096 dry samples of both channels, with the tables and work arrays to analyse them
// every `period` samples.
class AirBandAnalysis
{
public:
    static constexpr std::int32_t ringSize = 4096;

    // Allocates.
    void prepare (std::int32_t period);

    // Zeroes the rings and restarts the count.
    void reset() noexcept;

    // Writes a pair; true when it completes a period.
    bool push (float left, float right) noexcept
    {
        rings[0][(size_t) writeIndex] = left;
        rings[1][(size_t) writeIndex] = right;
        writeIndex = (writeIndex + 1) & (ringSize - 1);
        if (++counter < period)
            return false;
        counter = 0;
        return true;
    }

    AirBandFeatures analyse (double sampleRate, double ringHz) noexcept
    {
        return analyseAirBand (rings[0].data(), rings[1].data(), writeIndex, tables, work, sampleRate, ringHz);
    }

    std::int32_t getPeriod() const noexcept { return period; }
    bool isPrepared() const noexcept { return !rings[0].empty(); }

private:
    AirFftTables tables;
    std::array<std::vector<float>, 2> rings;
    AirBandWork work;
    std::int32_t period = 800;
    std::int32_t writeIndex = 0;
    std::int32_t counter = 0;
};

// The ring notch's tracker: every 1/60 s, while depth or Q adapts, it measures the ring at the
// notch frequency and aims the two notch sections at depth and Q scaled by the ring's strength
// (gliding with 0.15 s); what does not adapt keeps its fixed target (0.012 s). Fed only while
// adapting; otherwise its rings and state stand still.
class AirRingTracker
{
public:
    // Allocates.
    void prepare (double sampleRate);

    void reset() noexcept;

    // Once per enabled block: takes the ring settings and sets the fixed targets.
    void setSettings (const AirSettings& settings, AirNotchSection& first, AirNotchSection& second) noexcept;

    bool isAdapting() const noexcept { return adaptDepth || adaptQ; }

    // One dry pair while adapting; every period an analysis, and the adaptive targets follow it.
    void feed (float left, float right, AirNotchSection& first, AirNotchSection& second) noexcept;

    static std::int32_t periodFor (double sampleRate) noexcept;

    std::int32_t getPeriod() const noexcept { return analysis.getPeriod(); }
    bool hasResult() const noexcept { return resultExists; }
    const AirTrackerResult& getResult() const noexcept { return result; }
    const AirTrackerState& getState() const noexcept { return state; }

private:
    double cutFreq = 10000.0;
    double cutDepth = 0.0;
    double cutQ = 8.0;
    bool cascade = false;
    bool adaptDepth = false;
    bool adaptQ = false;
    AirTrackerResult result;
    bool resultExists = false;
    double sampleRate = 48000.0;
    AirBandAnalysis analysis;
    AirTrackerState state;
};
