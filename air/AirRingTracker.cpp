/*
 * Analyses the air band of a stereo signal and turns it into notch and fill targets.
 * analyseAirBand windows both channels of a ring, transforms them together in one complex FFT,
 * splits the two spectra, measures band features per channel and averages them. updateAirTracker
 * folds those features into the smoothed AirTrackerState and returns depth, Q and fill gains.
 * AirRingTracker::feed runs an analysis whenever the analysis push reports one is due, keeps the
 * last result and aims the ring notch with it on every later sample.
 */
#include "air/AirRingTracker.h"

#include "air/AirRingNotch.h"
#include "dsp/Gain.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rounds a bin position half away from zero. Positions far outside any spectrum (a wild
// frequency) are held where the integer cannot overflow; the callers' limits do the rest.
std::int32_t roundBin (double bins) noexcept
{
    // Written as a negated comparison so that NaN also lands on the low limit.
    if (!(bins > -1.0e9))
        return -1000000000;
    return (std::int32_t) std::lround (std::min (bins, 1.0e9));
}

std::int32_t floorBin (double bins) noexcept { return roundBin (std::floor (bins)); }
std::int32_t ceilBin (double bins) noexcept { return roundBin (std::ceil (bins)); }

// The centre bin of a frequency: limited to N/2 - 2 and set to 1 below 2.
std::int32_t centreBin (const AirBandSpectrum& s, double hz) noexcept
{
    // A bin of 0 or below comes back as 1, so bin 0 is never used as a centre.
    const auto bin = std::min (roundBin (s.toBins (hz)), s.half() - 2);
    return bin < 2 ? 1 : bin;
}

} // namespace

double AirBandSpectrum::magnitude (std::int32_t bin) const noexcept
{
    const double r = re[bin], i = im[bin];
    return std::sqrt (r * r + i * i);
}

double bandMeanMagnitude (const AirBandSpectrum& s, double lo, double hi) noexcept
{
    // The band is kept within 20 Hz and Nyquist - 20 Hz, and within bins 1 to half - 1.
    const auto first = std::max (1, floorBin (s.toBins (std::max (20.0, lo))));
    const auto last = std::min (ceilBin (s.toBins (std::min (hi, s.nyquist() - 20.0))), s.half() - 1);

    // A band narrower than two bins gives the small floor instead of a mean.
    double mean = 1.0e-6;
    if (first < last)
    {
        double sum = 0.0;
        for (auto i = first; i <= last; ++i)
            sum += s.magnitude (i);
        mean = sum / (double) (last - first + 1);
    }
    // With a size of 4096 the mean is divided by 1536.
    return mean / (0.375 * (double) s.size);
}

AirPeakBin findPeakBin (const AirBandSpectrum& s, double f) noexcept
{
    // An empty search range returns the centre bin with magnitude 0.
    AirPeakBin peak{ centreBin (s, f), 0.0 };
    const auto first = std::max (1, roundBin (s.toBins (std::max (20.0, f - 400.0))));
    const auto last = std::min (roundBin (s.toBins (std::min (f + 400.0, s.nyquist() - 20.0))), s.half() - 2);
    if (first > last)
        return peak;

    peak = { first, s.magnitude (first) };
    // Only a strictly larger magnitude wins, so ties keep the lowest bin.
    for (auto i = first + 1; i <= last; ++i)
    {
        const double m = s.magnitude (i);
        if (m > peak.magnitude)
            peak = { i, m };
    }
    return peak;
}

double peakProminenceAt (const AirBandSpectrum& s, double x, double peakHz) noexcept
{
    // Out-of-range frequencies, NaN included, give no prominence.
    if (!(x >= 20.0 && x <= 0.9 * s.nyquist()))
        return 0.0;

    const auto b = centreBin (s, x);
    // The surround spans 12 % of the peak frequency, the excluded core 4 %; at 10 kHz and 11.72 Hz
    // per bin that is 102 and 34 bins.
    const auto e = std::max (4, roundBin (s.toBins (0.12 * peakHz)));
    const auto g = std::max (2, roundBin (s.toBins (0.04 * peakHz)));

    double sum = 0.0;
    int count = 0;
    for (auto j = std::max (1, b - e), last = std::min (b + e, s.half() - 2); j <= last; ++j)
    {
        if (std::abs (j - b) > g)
        {
            sum += s.magnitude (j);
            ++count;
        }
    }
    const double surround = count > 0 ? sum / count : 1.0e-9;
    return std::max (0.0, gainToDb (std::max (s.magnitude (b), 1.0e-9) / std::max (surround, 1.0e-9)));
}

AirBandFeatures measureBandFeatures (const AirBandSpectrum& s, double f) noexcept
{
    AirBandFeatures out;
    // For a ring at 10 kHz the low band is 7600..9200 Hz and the high band 10900..13400 Hz.
    out.lowBand = bandMeanMagnitude (s, std::max (5000.0, f - 2400.0), std::max (5500.0, f - 800.0));
    out.highBand = bandMeanMagnitude (s, std::min (18000.0, f + 900.0), std::min (19000.0, f + 3400.0));
    out.broadBand = bandMeanMagnitude (s, 2000.0, 18000.0);

    // The peak within 95 Hz of the ring against the rest of +-520 Hz.
    {
        const auto w = centreBin (s, f);
        // At 11.72 Hz per bin these are 44 and 8 bins.
        const auto a = std::max (4, roundBin (s.toBins (520.0)));
        const auto z = std::max (1, roundBin (s.toBins (95.0)));
        double peak = 1.0e-6, sum = 0.0;
        int count = 0;
        for (auto i = std::max (1, w - a), last = std::min (w + a, s.half() - 2); i <= last; ++i)
        {
            const double v = std::max (s.magnitude (i), 1.0e-6);
            if (std::abs (i - w) > z)
            {
                sum += v;
                ++count;
            }
            else
            {
                peak = std::max (peak, v);
            }
        }
        const double surround = count > 0 ? sum / count : 1.0e-6;
        out.prominenceDb = std::max (0.0, gainToDb (peak / std::max (surround, 1.0e-6)));
    }

    const auto peak = findPeakBin (s, f);
    // 0.708 is about -3 dB; the width is the span where the peak stays above that, widened bin by
    // bin from the peak outward.
    const double edge = 0.708 * peak.magnitude;
    auto lower = peak.bin, upper = peak.bin;
    while (lower >= 2 && s.magnitude (lower) > edge)
        --lower;
    while (upper < s.half() - 2 && s.magnitude (upper) > edge)
        ++upper;
    out.widthHz = std::max (0.0, (double) (upper - lower) * s.sampleRate / (double) s.size);

    const double peakHz = (double) peak.bin * s.sampleRate / (double) s.size;
    const double octave =
        std::max (peakProminenceAt (s, 2.0 * peakHz, peakHz), peakProminenceAt (s, peakHz / 2.0, peakHz));
    // An octave prominence of 6 dB or less gives 1, 18 dB or more gives 0, and 12 dB gives 0.5.
    out.harmonicFactor = std::clamp (1.0 - (octave - 6.0) / 12.0, 0.0, 1.0);
    return out;
}

void AirBandWork::clear()
{
    // assign may allocate, so this belongs in prepare.
    for (auto& v : vectors)
        v.assign ((size_t) size, 0.0f);
}

AirBandFeatures analyseAirBand (const float* leftRing, const float* rightRing, std::int32_t oldest,
                                const AirFftTables& tables, AirBandWork& work, double sampleRate,
                                double ringHz) noexcept
{
    const auto n = tables.size;
    float* re = work[AirBandWork::packedRe];
    float* im = work[AirBandWork::packedIm];
    // The ring from its oldest sample on, in two straight runs.
    const std::int32_t start = n > 0 ? ((oldest % n) + n) % n : 0;
    const float* window = tables.window.data();
    const auto windowRun = [&] (std::int32_t from, std::int32_t to, std::int32_t ringOffset)
    {
        for (std::int32_t i = from; i < to; ++i)
        {
            re[i] = leftRing[i + ringOffset] * window[i];
            im[i] = rightRing[i + ringOffset] * window[i];
        }
    };
    // The first run covers ring[start..n-1], the second ring[0..start-1], so the oldest sample
    // lands at index 0.
    windowRun (0, n - start, start);
    windowRun (n - start, n, start - n);

    // Left in the real part and right in the imaginary part: one complex FFT carries both channels
    // and is split afterwards.
    airFft (re, im, false, tables);
    splitTwoRealSpectra (re, im, work[AirBandWork::leftRe], work[AirBandWork::leftIm], work[AirBandWork::rightRe],
                         work[AirBandWork::rightIm], n);

    const auto left =
        measureBandFeatures ({ work[AirBandWork::leftRe], work[AirBandWork::leftIm], n, sampleRate }, ringHz);
    const auto right =
        measureBandFeatures ({ work[AirBandWork::rightRe], work[AirBandWork::rightIm], n, sampleRate }, ringHz);

    AirBandFeatures mean;
    mean.lowBand = (left.lowBand + right.lowBand) / 2.0;
    mean.highBand = (left.highBand + right.highBand) / 2.0;
    mean.broadBand = (left.broadBand + right.broadBand) / 2.0;
    mean.prominenceDb = (left.prominenceDb + right.prominenceDb) / 2.0;
    mean.widthHz = (left.widthHz + right.widthHz) / 2.0;
    mean.harmonicFactor = (left.harmonicFactor + right.harmonicFactor) / 2.0;
    return mean;
}

double stationarityScore (AirTrackerState& t, double x) noexcept
{
    constexpr int size = AirTrackerState::historySize;
    t.history[(size_t) t.historyIndex] = (float) x;
    t.historyIndex = (t.historyIndex + 1) % size;
    if (t.historyIndex == 0)
        t.historyFull = true;

    // Before the history fills, only the entries written so far are used.
    const int count = t.historyFull ? size : std::max (1, (int) t.historyIndex);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += t.history[(size_t) i];
    const double mean = sum / count;
    double squares = 0.0;
    for (int i = 0; i < count; ++i)
        squares += (t.history[(size_t) i] - mean) * (t.history[(size_t) i] - mean);
    const double sd = std::sqrt (squares / count);

    // A mean of 0.5 dB or less counts as variation 1, giving a score of about 0.235; variation
    // 0.35 or less gives 1, and 1.2 or more gives 0.
    const double variation = mean > 0.5 ? sd / mean : 1.0;
    return std::clamp (1.0 - (variation - 0.35) / 0.85, 0.0, 1.0);
}

AirTrackerResult updateAirTracker (AirTrackerState& t, const AirBandFeatures& f, const AirTrackerSettings& s) noexcept
{
    AirTrackerResult r;

    const double hi = std::max (f.highBand, 0.0);
    const double lo = std::max (f.lowBand, 0.0);

    // A smoothed geometric mean of the bands below and above the ring.
    t.airLevel = 0.88 * t.airLevel + 0.12 * 1.9 * std::sqrt (hi * lo);
    const double level = std::min (1.5, std::max (0.0, 140.0 * t.airLevel));

    // Taken before the trend moves, so only a rise above the trend counts.
    const double rise = std::max (0.0, level - t.airTrend);
    t.airTrend = 0.86 * t.airTrend + 0.14 * level;

    const double prominence = std::max (f.prominenceDb, 0.0);
    r.stationarity = stationarityScore (t, prominence);

    t.widthSmooth = 0.85 * t.widthSmooth + 0.15 * std::max (f.widthHz, 0.0);
    // A width of 80 Hz or less counts as fully narrow; 600 Hz or more, not at all.
    const double narrow = std::clamp (1.0 - (t.widthSmooth - 80.0) / 520.0, 0.0, 1.0);

    t.harmonic = 0.88 * t.harmonic + 0.12 * std::clamp (f.harmonicFactor, 0.0, 1.0);
    t.ringScore = 0.82 * t.ringScore + 0.18 * narrow * prominence * r.stationarity * t.harmonic;
    // A ring score of 0 leaves the fill whole; the 0.22 floor is reached at a score of about 14.
    r.fillRingFactor = std::max (0.22, std::min (1.0, 1.0 - t.ringScore / 18.0));

    // Level drops duck the fill: a fast-rising, slow-falling reference level of the broad band.
    const double broad = std::max (f.broadBand, 0.0);
    const double broadDb = gainToDb (broad + 1.0e-12);
    // A reference at or below -119 dB is replaced at once instead of glided.
    if (t.levelDb <= -119.0)
        t.levelDb = broadDb;
    // The reference rises quickly (0.35 per analysis) and falls slowly (0.003).
    t.levelDb += (broadDb - t.levelDb) * (broadDb > t.levelDb ? 0.35 : 0.003);

    // A drop of 15 dB below the reference ducks by 0.8 x (15 - 5) = 8 dB; the duck is at most 30
    // dB, and a near-silent band gives gain 0.
    const double duck =
        broad <= 1.0e-8 ? 0.0 : dbToGainPow (-std::min (0.8 * std::max (0.0, t.levelDb - broadDb - 5.0), 30.0));
    // The duck gain falls fast and recovers slowly.
    t.duckGain += (duck - t.duckGain) * (duck < t.duckGain ? 0.42 : 0.08);

    // A sudden jump of the broad band (a hit) holds the fill down for a few analyses.
    t.broadFast = 0.55 * t.broadFast + 0.45 * broad;
    // broadFast already includes this analysis, so a hit must beat both the fast and the slow
    // average.
    if (broad > 1.5 * t.broadFast && broad > 1.8 * t.broadSlow)
        t.holdCount += 6;
    else
        t.holdCount = std::max (0, t.holdCount - 1);
    t.broadSlow = 0.92 * t.broadSlow + 0.08 * broad;
    // While holding, the hold gain glides toward 0.06.
    t.holdGain = 0.78 * t.holdGain + 0.22 * (t.holdCount > 0 ? 0.06 : 1.0);

    const double drive = std::min (0.52, std::pow (level * s.boost / 10.0, 0.72) * s.fillAmount * 0.33);

    const double sum = std::max (hi + lo, 1.0e-6);
    t.highShare = 0.9 * t.highShare + 0.1 * std::max (0.28, std::min (1.2, 1.35 * hi / sum));
    t.lowShare = 0.9 * t.lowShare + 0.1 * std::max (0.28, std::min (1.2, 1.35 * lo / sum));

    const double lift = 1.0 + std::min (1.25, 4.5 * rise) * s.transientLift;

    // A Q of 0 means 8.
    const double q0 = s.q == 0.0 ? 8.0 : s.q;
    const double strength = std::min (1.0, t.ringScore / 22.0);

    // With a depth of -12 dB the adapted depth runs from -3 dB at strength 0 to -12 dB at full
    // strength.
    r.depthDb = s.adaptDepth ? s.depthDb * (0.25 + 0.75 * strength) : s.depthDb;
    r.depth1Db = s.cascade ? r.depthDb / 2.0 : r.depthDb;
    r.depth2Db = s.cascade ? r.depth1Db : 0.0;
    // The adapted Q ranges from half of q0 up to q0.
    r.q = s.adaptQ ? q0 * (0.5 + 0.5 * strength) : q0;

    // The fill gains are computed only with the fill on; otherwise r keeps its defaults.
    if (s.fillOn)
    {
        const double g = std::min (0.58, lift * 1.18 * drive * r.fillRingFactor * t.holdGain * t.duckGain);
        r.lowGain = std::min (0.055, 0.72 * g * t.lowShare);
        r.highGain = std::min (0.055, 0.72 * g * t.highShare);
        r.topGain = std::min (0.026, 0.58 * g * s.gloss);
    }
    return r;
}

void AirBandAnalysis::prepare (std::int32_t newPeriod)
{
    // A period below 1 is raised to 1; the ring and work buffers are allocated here.
    period = std::max<std::int32_t> (1, newPeriod);
    tables.build (ringSize);
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);
    work.clear();
    reset();
}

void AirBandAnalysis::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    counter = 0;
}

std::int32_t AirRingTracker::periodFor (double fs) noexcept
{
    // At 48 kHz the period is 800 samples; below 7680 Hz it stays at 128.
    return std::max<std::int32_t> (128, (std::int32_t) std::lround (fs / 60.0));
}

void AirRingTracker::prepare (double fs)
{
    sampleRate = fs;
    analysis.prepare (periodFor (fs));
    reset();
}

void AirRingTracker::reset() noexcept
{
    state = AirTrackerState{};
    analysis.reset();
    // Until the first analysis completes, the notch is not aimed.
    resultExists = false;
}

void AirRingTracker::setSettings (const AirSettings& s, AirNotchSection& first, AirNotchSection& second) noexcept
{
    cutFreq = s.cutFreq;
    cutDepth = s.cutDepth;
    cutQ = s.cutQ;
    cascade = s.cascade;
    adaptDepth = s.adaptDepth;
    adaptQ = s.adaptQ;
    setRingNotchTargets (first, second, s);
}

void AirRingTracker::feed (float left, float right, AirNotchSection& first, AirNotchSection& second) noexcept
{
    if (analysis.push (left, right))
    {
        AirTrackerSettings s; // the fill's part stays off
        s.depthDb = cutDepth;
        s.q = cutQ;
        s.cascade = cascade;
        s.adaptDepth = adaptDepth;
        s.adaptQ = adaptQ;
        result = updateAirTracker (state, analysis.analyse (sampleRate, cutFreq), s);
        resultExists = true;
    }

    // Once a result exists it is reapplied on every sample, between analyses too.
    if (resultExists)
        aimRingNotch (first, second, result, adaptDepth, adaptQ);
}
