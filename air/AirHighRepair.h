#pragma once

#include "air/AirSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Targets of the high repair after the mix: a gentle high shelf, a narrow shimmer notch and a
// final two-section low-pass, plus the removed-signal monitor's high-pass and shimmer band-pass.
// The low-pass stays just below Nyquist while high repair is off, so the enabled module always
// band-limits its output.
struct AirHighRepairTargets
{
    double shelfFreq = 8000.0;
    double shelfGainDb = 0.0;
    double shimmerFreq = 16000.0;
    double shimmerGainDb = 0.0;
    double shimmerQ = 18.0;
    double lowPassFreq = 20000.0;
    double lowPassQ1 = 0.5; // read in dB by the low-pass design
    double lowPassQ2 = 0.5;
    double removedHighPassFreq = 8000.0;
    double shimmerBandPassFreq = 16000.0;
    double shimmerBandPassQ = 12.96;
};

AirHighRepairTargets computeHighRepairTargets (const AirSettings& settings, double sampleRate) noexcept;

// What the high repair takes away, delayed to line up with the module's output: the delay is
// asked of the stages behind it (de-ringer frame N, de-exciter lookahead L, humanize base
// delay D), so it stays aligned whatever those stages are.
class AirRemovedMonitor
{
public:
    // Rings of L + D + 4097 samples: room for N up to 4096. Allocates.
    void prepare (std::int32_t lookahead, std::int32_t baseDelay);

    void reset() noexcept;

    // Writes this sample's removed signal of both channels and reads the samples delayed by
    // N + L + D into `delayed`.
    void process (const float removed[2], std::int32_t totalDelay, float delayed[2]) noexcept
    {
        const auto size = (std::int32_t) rings[0].size();
        if (size == 0)
        {
            delayed[0] = delayed[1] = 0.0f;
            return;
        }
        const std::int32_t delay = totalDelay < size ? totalDelay : size - 1;
        const std::int32_t read = (size - delay + writeIndex) % size;
        for (int c = 0; c < 2; ++c)
        {
            rings[c][(size_t) writeIndex] = removed[c];
            delayed[c] = rings[c][(size_t) read];
        }
        writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
    }

    std::int32_t getRingSize() const noexcept { return (std::int32_t) rings[0].size(); }

private:
    std::vector<float> rings[2];
    std::int32_t writeIndex = 0;
};
