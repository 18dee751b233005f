#pragma once

#include <array>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

// Per-block settings of CRUSH; drives and levels in percent.
struct CrushSettings
{
    bool enabled = false;
    bool hiMidOn = true;
    bool highOn = true;
    bool solo = false;
    float hiMidDrive = 75.0f;
    float hiMidLevel = 15.0f;
    float highDrive = 75.0f;
    float highLevel = 25.0f;
};

// The constant record of one CRUSH band: its three second-order sections at 48 kHz
// (numerator B0..B2, denominator A0..A2), the FET stage's negative knee and gain, and the
// drive and level tables over 0, 25, 50, 75 and 100 %. The CRUSH graph uses the same record.
struct CrushBandConstants
{
    std::array<double, 6> bandSection;
    std::array<double, 6> driveSection;
    std::array<double, 6> outputSection;
    double knee;
    double negativeGain;
    std::array<double, 5> driveByDrive; // Tx, geometric
    std::array<double, 5> driveByLevel; // Tc, geometric
    std::array<double, 5> levelByDrive; // Tm, linear
    std::array<double, 5> levelByLevel; // Tn, linear
};

// Band 0 is HIMID, band 1 HIGH (clamped).
const CrushBandConstants& crushBandConstants (int band) noexcept;

// Linear or geometric interpolation in a five-point table at a percentage clamped to 0..100.
double crushTableLookup (const std::array<double, 5>& table, double percent, bool geometric) noexcept;

// A band's gain into its FET stage (pre) and after it (post) at a drive and a level in percent;
// the module and the CRUSH graph both use it.
struct CrushBandGains
{
    double pre;
    double post;
};
CrushBandGains crushBandGains (int band, double drivePercent, double levelPercent) noexcept;

// The FET stage: tanh above zero, a softer and lower knee below, so even harmonics come first.
inline double crushSaturate (double v, double knee, double negativeGain) noexcept
{
    return v >= 0.0 ? std::tanh (v) : std::tanh (v / knee) * knee * negativeGain;
}

// A 48 kHz section {B0, B1, B2, A0, A1, A2} mapped to the rate by the bilinear transform of its
// analogue equivalent: {b0, b1, b2, a1, a2} normalised to a0 = 1.
std::array<double, 5> mapCrushSection (const std::array<double, 6>& section48k, double sampleRate) noexcept;

// CRUSH: a two-band FET-style exciter (HIMID around 1.2 kHz, HIGH above); each band drives a
// band-limited copy into an asymmetric saturator and adds it back in place of the clean band.
class Crusher
{
public:
    static constexpr int numBands = 2;

    Crusher();

    // Channels are clamped to 1..2; maps the sections to the rate, then resets.
    void prepare (double sampleRate, int numChannels);

    // Zeroes the per-channel state and jumps the smoothed drive and level to their targets.
    void reset() noexcept;

    // Copies the record; a band switched on starts from zero state; sets drive and level targets.
    void setParams (const CrushSettings& newSettings) noexcept;
    const CrushSettings& getParams() const noexcept { return settings; }

    // Returns at once, advancing nothing, unless enabled (or before the first prepare);
    // processes the first one or two channels in place.
    void process (juce::AudioBuffer<float>& buffer);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    double getDriveTarget (int band) const noexcept { return bands[clampBand (band)].driveTarget; }
    double getLevelTarget (int band) const noexcept { return bands[clampBand (band)].levelTarget; }
    double getSmoothedDrive (int band) const noexcept { return bands[clampBand (band)].smoothedDrive; }
    double getSmoothedLevel (int band) const noexcept { return bands[clampBand (band)].smoothedLevel; }
    bool isBandOn (int band) const noexcept { return bands[clampBand (band)].on; }
    double getDcCoefficient (int band) const noexcept { return bands[clampBand (band)].dcCoefficient; }

private:
    static size_t clampBand (int band) noexcept { return (size_t) juce::jlimit (0, numBands - 1, band); }

    struct Band
    {
        std::array<double, 5> bandSection{ 1.0, 0.0, 0.0, 0.0, 0.0 };
        std::array<double, 5> driveSection{ 1.0, 0.0, 0.0, 0.0, 0.0 };
        std::array<double, 5> outputSection{ 1.0, 0.0, 0.0, 0.0, 0.0 };
        double dcCoefficient = 0.9998;
        double knee = 1.0;
        double negativeGain = 1.0;
        bool on = false;
        double driveTarget = 0.0;
        double levelTarget = 0.0;
        // The drive and level the targets were worked out for: the same pair gives the same targets.
        float targetsDrive = 0.0f, targetsLevel = 0.0f;
        bool targetsKnown = false;
        double smoothedDrive = 0.0;
        double smoothedLevel = 0.0;
        std::array<std::array<double, 8>, 2> state{}; // per channel: 2 per section, DC in and out
    };

    double sampleRate = 48000.0;
    double smoothing = 0.001;
    int channels = 2;
    CrushSettings settings;
    std::array<Band, numBands> bands;
    bool prepared = false;
};
