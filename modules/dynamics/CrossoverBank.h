#pragma once

#include <array>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// The crossover rule of MULTI and M/S: the first crossover at least 30 Hz, each at least a
// third of an octave above the one below, each capped so the set fits under 16 kHz.
std::array<float, 4> sanitiseCrossovers (const std::array<float, 4>& hz) noexcept;

// Five-band split filters over four crossovers: a low-pass and a high-pass per crossover and
// the all-pass copies that keep every band in phase with the bands above it.
//
// The filters are public for code that runs them one by one. splitSample and splitBlock do the
// same sums inline on the bank's own state (a low-pass and a high-pass of one crossover share
// their first section, whose state is the same in both); a bank is run one way or the other.
class CrossoverBank
{
public:
    static constexpr int numBands = 5;

    using Filter = juce::dsp::LinkwitzRileyFilter<float>;

    CrossoverBank();

    // Prepares every filter for the rate, block and channels (withAllPass false skips the all-passes,
    // for splits that are only measured) and forgets the designed frequencies. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec, bool withAllPass = true);
    void reset();

    // Moves each crossover whose frequency changed (approximate comparison) to
    // min(0.45 × sample rate, hz); filter states are kept.
    void setCrossovers (const std::array<float, 4>& hz);

    const std::array<float, 4>& getDesignedHz() const noexcept { return lastHz; }

    // Band k is the low side of crossover k from what is left, band 4 the rest; withAllPass
    // gives band k the all-passes of the crossovers above it, so the bands sum flat.
    template <bool withAllPass>
    void splitSample (int channel, float x, std::array<float, numBands>& bands) noexcept
    {
        auto& state = states[(size_t) channel];
        float rest = x;
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& c = coefficients[k];
            auto& s = state.crossover[k];
            float low, high;
            splitSection (c, s, rest, low, high);
            if constexpr (withAllPass)
                for (size_t l = k + 1; l < 4; ++l)
                    low = allPassSection (coefficients[l], state.allPass[k][l], low);
            bands[k] = low;
            rest = high;
        }
        bands[4] = rest;
    }

    // splitSample<true> over a block of one channel, into five band buffers (in may be any of them).
    void splitBlock (int channel, const float* in, const std::array<float*, numBands>& bands, int numSamples) noexcept;

    // splitBlock over channels 0 and 1 at once, each in its own vector lane: the same operations in
    // the same order, so each channel's bands are what splitBlock gives (in may be any of them).
    void splitBlockStereo (const std::array<const float*, 2>& in,
                           const std::array<std::array<float*, numBands>, 2>& bands, int numSamples) noexcept;

    std::array<Filter, 4> lowPass;
    std::array<Filter, 4> highPass;
    std::array<std::array<Filter, 4>, 5> allPass;

private:
    struct Coefficients
    {
        float g = 0.0f, r2 = 0.0f, h = 0.0f;
    };

    // A crossover's shared first section and the second sections of its low and high sides.
    template <typename Value>
    struct CrossoverStateOf
    {
        Value s1{}, s2{}, lowS3{}, lowS4{}, highS3{}, highS4{};
    };
    using CrossoverState = CrossoverStateOf<float>;

    template <typename Value>
    struct AllPassStateOf
    {
        Value s1{}, s2{};
    };
    using AllPassState = AllPassStateOf<float>;

    struct ChannelState
    {
        std::array<CrossoverState, 4> crossover;
        std::array<std::array<AllPassState, 4>, 4> allPass; // [band][crossover above it]
    };

    // The framework's Linkwitz-Riley sums, term for term, so the result is the same. Value is a
    // float or a vector of floats (a channel per lane), with the same sums lane by lane.
    template <typename Value>
    static void splitSection (const Coefficients& c, CrossoverStateOf<Value>& s, Value x, Value& low,
                              Value& high) noexcept
    {
        const Value yH = (x - (c.r2 + c.g) * s.s1 - s.s2) * c.h;
        const Value yB = c.g * yH + s.s1;
        s.s1 = c.g * yH + yB;
        const Value yL = c.g * yB + s.s2;
        s.s2 = c.g * yB + yL;

        const Value lowH = (yL - (c.r2 + c.g) * s.lowS3 - s.lowS4) * c.h;
        const Value lowB = c.g * lowH + s.lowS3;
        s.lowS3 = c.g * lowH + lowB;
        low = c.g * lowB + s.lowS4;
        s.lowS4 = c.g * lowB + low;

        high = (yH - (c.r2 + c.g) * s.highS3 - s.highS4) * c.h;
        const Value highB = c.g * high + s.highS3;
        s.highS3 = c.g * high + highB;
        const Value highL = c.g * highB + s.highS4;
        s.highS4 = c.g * highB + highL;
    }

    template <typename Value>
    static Value allPassSection (const Coefficients& c, AllPassStateOf<Value>& s, Value x) noexcept
    {
        const Value yH = (x - (c.r2 + c.g) * s.s1 - s.s2) * c.h;
        const Value yB = c.g * yH + s.s1;
        s.s1 = c.g * yH + yB;
        const Value yL = c.g * yB + s.s2;
        s.s2 = c.g * yB + yL;
        return yL - c.r2 * yB + yH;
    }

    void designInline() noexcept;

    std::array<Coefficients, 4> coefficients{};
    std::vector<ChannelState> states;
    double sampleRate = 44100.0;
    bool allPassUsed = true;
    std::array<float, 4> lastHz{ -1.0f, -1.0f, -1.0f, -1.0f };
};
