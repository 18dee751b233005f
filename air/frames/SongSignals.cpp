/*
 * Converts float signals for storage. The resampler runs a windowed-sinc interpolator in pieces to
 * get around its int counts, and the packer scales each signal by its peak into int16, turning
 * non-finite values into 0.
 */
#include "air/frames/SongSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

void resampleWindowedSinc (const std::vector<float>& input, double ratio, std::vector<float>& output)
{
    output.clear();
    // A zero, negative, NaN or infinite ratio leaves output empty.
    if (!(ratio > 0.0) || !std::isfinite (ratio))
        return;
    // For example, 1000 inputs at ratio 2.0 give 500 outputs, and a ratio larger than the input
    // size gives 0 outputs and an empty vector.
    const double count = std::floor ((double) input.size() / ratio);
    if (!(count > 0.0))
        return;
    output.assign ((size_t) count, 0.0f);

    // The interpolator counts in int: feed it in pieces, carrying its state across them.
    juce::WindowedSincInterpolator interpolator;
    constexpr std::int64_t piece = 1 << 20;
    std::int64_t read = 0;
    const auto available = (std::int64_t) input.size();
    for (std::int64_t written = 0; written < (std::int64_t) output.size(); written += piece)
    {
        const auto produce = (int) std::min<std::int64_t> (piece, (std::int64_t) output.size() - written);
        const auto left = std::max<std::int64_t> (0, available - read);
        const auto inputAvailable = (int) std::min<std::int64_t> (left, std::numeric_limits<int>::max());
        // process returns how many input samples it consumed. Once read passes available, the min
        // keeps the pointer one past the end, and inputAvailable is then 0, so nothing is read
        // through it.
        read += interpolator.process (ratio, input.data() + std::min (read, available), output.data() + written,
                                      produce, inputAvailable, 0);
    }
}

void packInt16 (const std::vector<float>& input, std::vector<std::int16_t>& output, float& scale)
{
    float peak = 0.0f;
    for (float v : input)
        if (std::isfinite (v))
            peak = std::max (peak, std::abs (v));
    // The 1e-9 floor keeps scale above zero for silent or all-non-finite input, so the division
    // below never divides by zero.
    peak = std::max (peak, 1e-9f);
    scale = peak / 32767.0f;

    output.resize (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        // With a peak of 0.5, the value 0.25 maps to 16383.5, which rounds to the even 16384.
        // Clamping to ±32767 keeps -32768 out.
        const float v = std::isfinite (input[i]) ? input[i] : 0.0f;
        // nearbyint rounds ties to even in the default rounding mode.
        output[i] = (std::int16_t) std::clamp (std::nearbyint (v / scale), -32767.0f, 32767.0f);
    }
}
