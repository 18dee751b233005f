/*
 * Prepares and compares the features that sync matches on. buildSyncFeatures derives three things
 * from the song's mono mix: its first differences, an 8-fold averaged copy with running energy,
 * and that copy's zero-padded forward spectrum. diffCorrelation scores a live window of
 * differences against the song's at one position. fftComplex is the in-place radix-2 transform
 * behind the spectrum.
 */
#include "air/frames/SyncFeatures.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool fftComplex (std::complex<float>* x, std::int64_t n, bool inverse, const std::function<bool()>& shouldStop)
{
    if (n < 2)
        return true;

    // Bit-reversal permutation: j steps through i's bit-reversed values by a reversed-order
    // increment. Swapping only when i < j moves each pair once.
    for (std::int64_t i = 1, j = 0; i < n; ++i)
    {
        std::int64_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }

    const double sign = inverse ? 1.0 : -1.0;
    for (std::int64_t length = 2; length <= n; length <<= 1)
    {
        const std::int64_t half = length / 2;
        for (std::int64_t j = 0; j < half; ++j)
        {
            // The angle is computed in double for each j and stored as a float twiddle; the
            // forward transform turns by negative angles.
            const double a = sign * 2.0 * pi * (double) j / (double) length;
            const std::complex<float> twiddle ((float) std::cos (a), (float) std::sin (a));
            for (std::int64_t start = 0; start < n; start += length)
            {
                const std::complex<float> t = twiddle * x[start + j + half];
                x[start + j + half] = x[start + j] - t;
                x[start + j] += t;
            }
        }
        if (shouldStop && shouldStop())
            return false;
    }

    if (inverse)
    {
        const float scale = 1.0f / (float) n;
        for (std::int64_t i = 0; i < n; ++i)
            x[i] *= scale;
    }
    return true;
}

void buildSyncFeatures (AirFramesSong& song)
{
    // Only samples inside both song.length and mono are used; a negative length gives 0.
    const auto length =
        (size_t) std::max<std::int64_t> (0, std::min<std::int64_t> (song.length, (std::int64_t) song.mono.size()));

    song.monoDiff.assign (length, 0.0f);
    for (size_t k = 0; k < length; ++k)
        song.monoDiff[k] = song.mono[k] - (k > 0 ? song.mono[k - 1] : 0.0f);

    // Trailing samples that do not fill a group of 8 are dropped, so 100005 samples give 12500
    // values.
    const size_t decimated = length / syncfeatures::decimation;
    song.mono8.assign (decimated, 0.0f);
    song.mono8Energy.assign (decimated + 1, 0.0);
    for (size_t m = 0; m < decimated; ++m)
    {
        double sum = 0.0;
        for (size_t i = 0; i < (size_t) syncfeatures::decimation; ++i)
            sum += song.mono[m * syncfeatures::decimation + i];
        // 0.125 is 1 / decimation, so each value is the mean of its 8 samples.
        song.mono8[m] = (float) (sum * 0.125);
        // Prefix sum: the energy of mono8 over [a, b) is mono8Energy[b] - mono8Energy[a].
        song.mono8Energy[m + 1] = song.mono8Energy[m] + (double) song.mono8[m] * song.mono8[m];
    }

    std::int64_t fftSize = 1;
    // The size is the smallest power of two holding the decimated song plus decimatedWindow (2048)
    // zeros. For example, 100000 values need 102048, which gives 131072.
    while (fftSize < (std::int64_t) decimated + syncfeatures::decimatedWindow)
        fftSize <<= 1;
    song.mono8FftSize = (std::int32_t) fftSize;
    song.mono8Fft.assign ((size_t) fftSize, {});
    for (size_t m = 0; m < decimated; ++m)
        song.mono8Fft[m] = { song.mono8[m], 0.0f };
    fftComplex (song.mono8Fft.data(), fftSize, false);
}

float diffCorrelation (const AirFramesSong& song, const float* liveDiff, std::int64_t k) noexcept
{
    if (k < 0 || k + syncfeatures::windowSize > song.length
        || k + syncfeatures::windowSize > (std::int64_t) song.monoDiff.size())
        return 0.0f;

    const float* b = song.monoDiff.data() + k;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < syncfeatures::windowSize; ++i)
    {
        ab += (double) liveDiff[i] * b[i];
        aa += (double) liveDiff[i] * liveDiff[i];
        bb += (double) b[i] * b[i];
    }
    if (aa <= 0.0 || bb <= 0.0)
        return 0.0f;
    return (float) (ab / std::sqrt (aa * bb));
}
