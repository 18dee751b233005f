#pragma once

#include "air/AirRingTracker.h"
#include "air/AirSections.h"
#include "air/AirSettings.h"

#include <array>
#include <cstdint>

// Where the fill's three noise bands sit for a ring frequency: one band below and one above the
// ring, each a safe gap away, and a top band from the corner to 18 kHz. The key changes
// whenever one of the five derived values does.
struct AirFillBands
{
    double bandwidth = 0.0;
    double lowerHz = 0.0, lowerQ = 0.0;
    double upperHz = 0.0, upperQ = 0.0;
    double topCornerHz = 0.0;
    double key = 0.0;
};

AirFillBands computeFillBands (double ringHz, double fillQ, double safeGap) noexcept;

// The fill's own second-order design: type 0 band-pass with a 0 dB peak, 1 high-pass, anything
// else low-pass; the frequency is kept between 20 Hz and 80 Hz below Nyquist.
void designFillBandPass (AirBiquad& section, int type, double sampleRate, double freq, double q) noexcept;

// The published Mulberry32 generator: one step of the state, a value in 0..1.
inline double mulberry32 (std::uint32_t& state) noexcept
{
    state += 0x6D2B79F5u;
    std::uint32_t z = state;
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return (double) (z ^ (z >> 14)) / 4294967296.0;
}

// Shaped noise that refills the top octave around the notched ring: bands below and above the
// ring and a gloss band on top, their levels following the music. The band tracker looks at
// the input every ~10.7 ms (whenever AIR is enabled, even at fill 0) and sets the three gains,
// which glide with 60 and 40 ms. A common noise and one per channel make the width.
class AirFill
{
public:
    static constexpr std::uint32_t commonSeed = 5370206u;
    static constexpr std::uint32_t leftSeed = 0x9E896B0Fu;
    static constexpr std::uint32_t rightSeed = 0x3CC0E4C0u;

    enum Section
    {
        lowerBandPass,
        upperBandPass,
        topHighPass,
        topLowPass,
        numSections
    };

    struct Gains
    {
        double lower = 0.0, upper = 0.0, top = 0.0;
    };

    struct Generators
    {
        std::uint32_t common = commonSeed, left = leftSeed, right = rightSeed;
    };

    // Allocates. The bands are designed afresh at the next settings.
    void prepare (double sampleRate);

    // Tracker, rings, filters, gains and generators to their starting values: the same input
    // gives the same fill after every reset.
    void reset() noexcept;

    // Once per enabled block; redesigns the bands only when where they sit changes.
    void setSettings (const AirSettings& settings) noexcept;

    // One dry pair in, one fill pair out. With band solo the output is 0 and the channel
    // generators stand still (the common one runs).
    void process (float left, float right, float out[2]) noexcept;

    static std::int32_t periodFor (double sampleRate) noexcept;

    std::int32_t getPeriod() const noexcept { return analysis.getPeriod(); }
    const Gains& getGains() const noexcept { return gains; }
    const Gains& getTargets() const noexcept { return targets; }
    const Generators& getGenerators() const noexcept { return generators; }
    const AirBiquad& getSection (Section s) const noexcept { return sections[(size_t) s]; }
    const AirTrackerState& getTrackerState() const noexcept { return tracker; }

private:
    void update() noexcept;

    double sampleRate = 48000.0;
    AirBandAnalysis analysis;

    bool fillOn = false;
    double ringFreq = 10000.0;
    double fillQ = 5.0;
    double amount = 0.0;
    double boost = 1.0;
    double safeGap = 350.0;
    double gloss = 0.35;
    double transient = 0.0;
    double width = 1.0;
    double ownScale = 1.0, sharedScale = 0.0; // sqrt of the width and of its complement
    bool filtersHeard = true;

    AirTrackerState tracker;
    std::array<AirBiquad, numSections> sections{};
    Gains gains, targets;
    double bandGlide = 0.0; // 60 ms
    double topGlide = 0.0;  // 40 ms
    Generators generators;
    double designKey = -1.0;
};
