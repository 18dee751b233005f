#pragma once

#include "air/deringer/DeringerLayout.h"
#include "air/deringer/DeringerRingAnalysis.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace deringertest
{
// Spectra made to order for the analysis stages: a flat floor of magnitude `floorGain` in every
// bin with a fresh random phase each frame (level 0 dB, so the background is 0 dB), and steady
// tones at given bins and levels whose phase advances by the same step every frame. Both
// channels carry the same spectrum; the analysis runs as row 0 of linked mode.
class SpectrumFixture
{
public:
    struct Tone
    {
        std::int32_t bin;
        double db; // over the floor
    };

    explicit SpectrumFixture (std::int32_t fftSize = 2048, std::int32_t overlap = 4, double fs = 48000.0)
        : layout (makeDeringerLayout (fs, fftSize, overlap))
    {
        AirDeringerSettings record;
        record.on = true;
        settings = mapDeringerSettings (record);
        for (auto* v : { &re[0], &im[0], &re[1], &im[1] })
            v->assign ((size_t) fftSize, 0.0f);
        analysis.prepare();
    }

    void fill (const std::vector<Tone>& tones, double floorGain = 1.0)
    {
        std::uniform_real_distribution<double> phase (0.0, 2.0 * 3.141592653589793);
        for (std::int32_t k = 1; k < layout.half; ++k)
        {
            const double p = phase (random);
            re[0][(size_t) k] = (float) (floorGain * std::cos (p));
            im[0][(size_t) k] = (float) (floorGain * std::sin (p));
        }
        for (const auto& t : tones)
        {
            // A bin-centred tone advances by 2 pi k / V per hop.
            const double p = 0.3 + (double) frameCount * 2.0 * 3.141592653589793 * t.bin / layout.overlap;
            const double m = floorGain * std::pow (10.0, t.db / 20.0);
            re[0][(size_t) t.bin] = (float) (m * std::cos (p));
            im[0][(size_t) t.bin] = (float) (m * std::sin (p));
        }
        re[1] = re[0];
        im[1] = im[0];
    }

    DeringerFrame frame()
    {
        auto ring = layout.ringRange (settings.low, settings.high);
        if (ring.first >= ring.last)
            ring.last = ring.first - 1;
        BinSpan extended = ring;
        if (settings.enabled && settings.metal > 0.0)
        {
            extended.first = std::min (extended.first, layout.metalCut.first);
            extended.last = std::max (extended.last, layout.metalCut.last);
        }
        return DeringerFrame{ layout,
                              settings,
                              false,
                              ring,
                              extended,
                              frameCount,
                              { { re[0].data(), im[0].data() }, { re[1].data(), im[1].data() } } };
    }

    // Fills and analyses `frames` frames; `afterEach` sees each analysed frame.
    template <typename AfterEach>
    void analyse (int frames, const std::vector<Tone>& tones, AfterEach&& afterEach, double floorGain = 1.0)
    {
        for (int f = 0; f < frames; ++f)
        {
            fill (tones, floorGain);
            auto current = frame();
            analysis.beginFrame();
            analysis.analyseRow (0, current);
            afterEach (current);
            ++frameCount;
        }
    }

    void analyse (int frames, const std::vector<Tone>& tones, double floorGain = 1.0)
    {
        analyse (
            frames, tones, [] (DeringerFrame&) {}, floorGain);
    }

    float cut (std::int32_t bin) const { return analysis.spreadCut (0)[bin]; }
    float memory (std::int32_t bin) const { return analysis.ringMemory (0)[bin]; }

    DeringerLayout layout;
    DeringerSettings settings;
    DeringerRingAnalysis analysis;
    std::vector<float> re[2], im[2];
    std::int64_t frameCount = 0;
    std::mt19937 random{ 99 };
};
} // namespace deringertest
