#include "modules/match/RecordingAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
using LogFreqGrid::frequencyHz;

constexpr int lastBin = 4096;
constexpr int curvePoints = LogFreqGrid::points;

// Mean power of the bins in each grid cell (half a grid step either side of the point);
// cells narrower than two bins interpolate between the two bins around the point.
LogFreqCurve spectrumOnGrid (const std::vector<double>& power, double sampleRate)
{
    const double binHz = sampleRate / 8192.0;
    const double half = std::pow (1000.0, 1.0 / 958.0);

    LogFreqCurve db ((size_t) curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        const double f = frequencyHz (i);
        const double lo = std::ceil (f / half / binHz);
        const double hi = std::floor (f * half / binHz);
        const int first = lo >= 1.0 ? (int) std::min (lo, (double) lastBin + 1) : 0;
        const int last = (int) std::min (hi, (double) lastBin);

        double value;
        // A cell that lies wholly above Nyquist (low sample rates) holds no bin: it takes the
        // last one, as the interpolation would.
        if (hi - lo < 1.0 || first > last)
        {
            const double o = std::clamp (f / binHz, 0.0, (double) lastBin);
            const int k = (int) std::floor (o);
            const double frac = o - k;
            value = power[(size_t) k] * (1.0 - frac) + power[(size_t) std::min (k + 1, lastBin)] * frac;
        }
        else
        {
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += power[(size_t) k];
            value = sum / (last - first + 1);
        }
        db[(size_t) i] = (float) (10.0 * std::log10 (value + 1e-20));
    }
    return db;
}

// The trend settles under the resonances: before each smoothing, peaks are pulled down to
// half a dB above the trend so far.
LogFreqCurve trendOf (const LogFreqCurve& spectrum)
{
    // Sigma 16 points (about a third of an octave): 97 taps, ends repeated.
    const auto smooth = [] (const LogFreqCurve& v) { return smoothCurveGaussian (v, 16.0f); };
    auto trend = smooth (spectrum);
    LogFreqCurve clipped (spectrum.size());
    for (int pass = 0; pass < 6; ++pass)
    {
        for (size_t i = 0; i < spectrum.size(); ++i)
            clipped[i] = std::min (spectrum[i], trend[i] + 0.5f);
        trend = smooth (clipped);
    }
    return trend;
}

struct Candidate
{
    int index;
    float height;
    float q;
};

// Local maxima of the residual at least 2 dB high between 150 Hz and 16 kHz and at most an
// octave wide at half height, with the Q their width gives.
std::vector<Candidate> resonanceCandidates (const LogFreqCurve& r)
{
    std::vector<Candidate> found;
    const int n = (int) r.size();
    for (int i = 1; i < n - 1; ++i)
    {
        const float f = frequencyHz (i);
        // A plateau counts once, at its right end.
        if (!(r[(size_t) i] >= 2.0f) || f < 150.0f || f > 16000.0f || r[(size_t) i] < r[(size_t) i - 1]
            || !(r[(size_t) i] > r[(size_t) i + 1]))
            continue;

        const float h = r[(size_t) i] / 2.0f;
        int l = i, m = i;
        while (l > 0 && r[(size_t) l] > h)
            --l;
        while (m < n - 1 && r[(size_t) m] > h)
            ++m;

        const float e1 =
            (float) (l + 1) - (r[(size_t) l + 1] - h) / std::max (r[(size_t) l + 1] - r[(size_t) l], 1e-6f);
        const float e2 =
            (float) (m - 1) + (r[(size_t) m - 1] - h) / std::max (r[(size_t) m - 1] - r[(size_t) m], 1e-6f);
        const float octaves = (e2 - e1) / 48.0f;
        if (octaves > 1.0f)
            continue;

        const float x = std::pow (2.0f, std::max (octaves, 1.0f / 48.0f));
        const float q = std::clamp (std::sqrt (x) / (x - 1.0f), 1.0f, 30.0f);
        found.push_back ({ i, r[(size_t) i], q });
    }
    return found;
}

// The seven highest candidates at least 8 grid points (about 1/6 octave) apart, by frequency.
std::vector<Candidate> pickResonances (std::vector<Candidate> candidates)
{
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& x, const Candidate& y) { return x.height > y.height; });

    std::vector<Candidate> picked;
    for (const auto& c : candidates)
    {
        if ((int) picked.size() == RecordingAnalysis::maxResonances)
            break;
        const bool tooClose = std::any_of (picked.begin(), picked.end(),
                                           [&] (const Candidate& p) { return std::abs (p.index - c.index) < 8; });
        if (!tooClose)
            picked.push_back (c);
    }
    std::sort (picked.begin(), picked.end(), [] (const Candidate& x, const Candidate& y) { return x.index < y.index; });
    return picked;
}
} // namespace

RecordingAnalysis analyseRecordingSpectrum (const std::vector<double>& powerSum, int frames, double sampleRate)
{
    RecordingAnalysis result;
    if (frames <= 0 || powerSum.size() < (size_t) lastBin + 1 || !(sampleRate > 0.0) || !std::isfinite (sampleRate))
        return result;

    std::vector<double> power ((size_t) lastBin + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = powerSum[k] / frames;

    result.spectrumDb = spectrumOnGrid (power, sampleRate);
    result.topHz = findTopHz (result.spectrumDb, sampleRate);

    auto extrapolated = result.spectrumDb;
    if (result.topHz > 0.0f)
        extrapolateAboveTop (extrapolated, result.topHz);
    result.trendDb = trendOf (extrapolated);

    LogFreqCurve residual (result.spectrumDb.size());
    for (size_t i = 0; i < residual.size(); ++i)
        residual[i] = result.spectrumDb[i] - result.trendDb[i];

    const auto picked = pickResonances (resonanceCandidates (residual));
    for (size_t k = 0; k < picked.size(); ++k)
        result.resonances[k] = { true, frequencyHz (picked[k].index), -std::min (picked[k].height, 12.0f),
                                 picked[k].q };

    result.valid = true;
    result.resonanceCount = (int) picked.size();
    result.smoothSpectrumDb = prepareFineCurve (result.spectrumDb, sampleRate);
    return result;
}
