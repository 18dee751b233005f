#pragma once

#include <array>
#include <cstdint>
#include <vector>

class PlenwickAudioProcessor;

// What the processors page's graph draws from the parameters and the learned RESO curve, as one
// number: the page repaints the graph when it changes.
std::uint64_t computePageGraphHash (PlenwickAudioProcessor&, const std::vector<float>& resSpectrumDb);

// The values that hash is made of, as read from the processor. Any value, huge or not a number,
// hashes safely: each is clamped before it is rounded.
struct PageGraphValues
{
    struct Point
    {
        bool on = false;
        float freqHz = 0.0f, gainDb = 0.0f, q = 0.0f;
    };

    static constexpr int numPoints = 7;
    static constexpr int numMatchBands = 29;
    static constexpr int numSettings = 29;

    std::array<Point, numPoints> points{};
    float resDepth = 0.0f;
    std::array<float, numMatchBands> matchGainsDb{};
    // RESO's dynamic and enable switches, MATCH's, CRUSH's and VERB's settings and both crossovers.
    std::array<float, numSettings> settings{};
};

PageGraphValues readPageGraphValues (PlenwickAudioProcessor&);
std::uint64_t hashPageGraph (const PageGraphValues&, const std::vector<float>& resSpectrumDb);
