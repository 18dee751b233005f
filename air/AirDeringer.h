#pragma once

#include "air/AirFft.h"
#include "air/AirSettings.h"
#include "air/deringer/DeringerAirRebuild.h"
#include "air/deringer/DeringerAntiMetal.h"
#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerContour.h"
#include "air/deringer/DeringerDenoise.h"
#include "air/deringer/DeringerGlue.h"
#include "air/deringer/DeringerLayout.h"
#include "air/deringer/DeringerNeutral.h"
#include "air/deringer/DeringerRingAnalysis.h"
#include "air/deringer/DeringerTopFill.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The AIR module's short-time spectral stage. It finds tones in the top octaves that ring on
// (narrow, steady peaks over the surrounding spectrum) and cuts them, and around that offers
// cymbal-ring cut, denoise, anti-metal, glue noise, neutral, resynth, contour, air rebuild and
// top fill. Two channels (left and right analysed as one, or mid and side each on its own) pass
// through one complex FFT per hop with Hann windows at overlap V; the output is the input delayed
// by exactly N samples plus the changes, so with nothing to change it is the input N samples late.
class AirDeringer
{
public:
    static constexpr std::uint32_t seedA = 7280099; // every random phase but the top fill's
    static constexpr std::uint32_t seedB = 2980497; // the top fill's

    // Builds both FFT sizes' tables and sizes every buffer for the largest configuration
    // (N 4096, V 8), so that configure and reset on the audio thread only clear storage.
    // Allocates.
    void prepare (double sampleRate);

    // New FFT size N (2048 or 4096) and overlap V (4 or 8): every size and bin index, and all
    // analysis state cleared, ring memory and cliff detector included.
    void configure (std::int32_t fftSize, std::int32_t overlap) noexcept;

    // Once per enabled block: HD and HQ reconfigure when they change; a new mid/side mode resets
    // and forgets where it found ringing; the rest is taken with its substitutions and limits.
    void setSettings (const AirDeringerSettings& settings) noexcept;

    // Empties the rings and clears the short-term state; keeps what describes the song (ring
    // memory, backgrounds, the neutral long-term levels and peak, the cliff detector). The random
    // generators and the frame grid restart.
    void reset() noexcept;

    // Takes the pair (left, right) and gives back the pair N samples earlier with the frames'
    // changes (or, in delta mode, what the changes removed); a frame runs every hop.
    void processSample (float& left, float& right) noexcept
    {
        float a = left, b = right;
        if (midSide)
        {
            a = (left + right) * 0.5f;
            b = (left - right) * 0.5f;
        }

        const auto in = (std::size_t) (counter & (std::uint64_t) (layout.fftSize - 1));
        const float delayedA = inRings[0][in], delayedB = inRings[1][in];
        inRings[0][in] = a;
        inRings[1][in] = b;

        const auto out = (std::size_t) (counter & (std::uint64_t) (2 * layout.fftSize - 1));
        float ya = (float) (outRings[0][out] * layout.outputScale);
        float yb = (float) (outRings[1][out] * layout.outputScale);
        outRings[0][out] = 0.0f;
        outRings[1][out] = 0.0f;
        if (settings.delta)
        {
            ya = delayedA - ya;
            yb = delayedB - yb;
        }

        if (midSide)
        {
            left = ya + yb;
            right = ya - yb;
        }
        else
        {
            left = ya;
            right = yb;
        }

        ++counter;
        if (++hopCounter >= layout.hop)
        {
            hopCounter = 0;
            processFrame();
        }
    }

    // N: the frame latency the module and the processor count.
    std::int32_t getFrameSize() const noexcept { return layout.fftSize; }
    static constexpr std::int32_t frameSizeFor (bool hd) noexcept { return hd ? 4096 : 2048; }

    // Display values for the AIR page, safe to read from another thread: the largest cut in dB,
    // the frequency of the strongest remembered ring (0 when none stands out) and the top fill.
    float getCutDb() const noexcept { return cutDb.load (std::memory_order_relaxed); }
    float getRingHz() const noexcept { return ringHz.load (std::memory_order_relaxed); }
    float getFillDb() const noexcept { return fillDb.load (std::memory_order_relaxed); }

    const DeringerLayout& getLayout() const noexcept { return layout; }
    const DeringerSettings& getSettings() const noexcept { return settings; }
    bool isMidSide() const noexcept { return midSide; }
    BinSpan getRingRange() const noexcept { return ringRange; }
    std::int64_t getFrameCount() const noexcept { return frameCount; }

    const DeringerRingAnalysis& getRingAnalysis() const noexcept { return analysis; }
    const DeringerDenoise& getDenoise() const noexcept { return denoise; }
    const DeringerAntiMetal& getAntiMetal() const noexcept { return antiMetal; }
    const DeringerNeutral& getNeutral() const noexcept { return neutral; }
    const DeringerContour& getContour() const noexcept { return contour; }
    const DeringerAirRebuild& getAirRebuild() const noexcept { return airRebuild; }
    const DeringerTopFill& getTopFill() const noexcept { return topFill; }

private:
    void processFrame() noexcept;
    BinSpan extendedRange() const noexcept;
    void analyse (DeringerFrame& frame) noexcept;
    void repair (DeringerFrame& frame) noexcept;
    void updateDisplay (const DeringerFrame& frame) noexcept;

    double sampleRate = 48000.0;
    DeringerLayout layout = makeDeringerLayout (48000.0, 2048, 4);
    DeringerSettings settings;
    bool midSide = false;

    AirFftTables tables2048, tables4096;
    std::array<std::vector<float>, 2> inRings, outRings;
    std::array<std::vector<float>, 2> spectrumRe, spectrumIm;
    std::vector<float> scratchRe, scratchIm;
    std::uint64_t counter = 0;
    std::int32_t hopCounter = 0;
    std::int64_t frameCount = 0;
    BinSpan ringRange;

    DeringerRandom randomA{ seedA };
    DeringerRandom randomB{ seedB };

    DeringerRingAnalysis analysis;
    DeringerDenoise denoise;
    DeringerAntiMetal antiMetal;
    DeringerGlue glue;
    DeringerNeutral neutral;
    DeringerContour contour;
    DeringerAirRebuild airRebuild;
    DeringerTopFill topFill;

    std::atomic<float> cutDb{ 0.0f }, ringHz{ 0.0f }, fillDb{ 0.0f };
};
