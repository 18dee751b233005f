#pragma once

#include "bproc/BandShaping.h"
#include "dsp/KickDetector.h"

#include <atomic>
#include <vector>

// Per-band Haas widening: each band with a level adds a band-passed copy of every channel,
// delayed by a few milliseconds (differently left and right). Per band the copy can be gated by
// kicks, swelling in after each kick and dying away with the band's release.
class BandHaasPumpBank
{
public:
    using Switches = std::array<bool, bandbank::numBands>;

    BandHaasPumpBank();

    // Rate, per-channel filters and delay lines (up to 30 ms plus 8 samples), work buffers of the
    // maximum block, kick detector, pump attack, cleared pumps, levels 0, Q 1.2, grid frequencies.
    // Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Forgets the current delays, clears filters, delay lines, the detector's envelopes and the pumps.
    void reset() noexcept;

    // Haas levels (-1..1, NaN keeps the stored level; a band below 0.0001 in magnitude is off) and
    // the delays used when per-band delays are off (seconds).
    void setLevels (const bandbank::Values& levels, float defaultLeftSeconds, float defaultRightSeconds);
    void setQs (const bandbank::Values& bandQs);
    void setFrequencies (const bandbank::Values& frequenciesHz);

    // Per-band left and right delays in seconds (used clamped to 0..30 ms; NaN keeps the stored
    // delay); switches per-band delays on.
    void setPerBandDelays (const bandbank::Values& leftSeconds, const bandbank::Values& rightSeconds) noexcept;
    void setPerBandDelaysEnabled (bool shouldBeEnabled) noexcept { perBandDelaysEnabled = shouldBeEnabled; }

    // Pump switches and release times (ms, at least 1) per band.
    void setPumps (const Switches& pumpOn, const bandbank::Values& releaseMs) noexcept;

    // The pump detector's settings; coefficients are recomputed only when one of them changed.
    void setKickParameters (float thresholdDb, float detectFreqHz, float loCutHz)
    {
        kickDetector.setParameters (thresholdDb, detectFreqHz, loCutHz);
    }

    // Adds every active band's delayed copy in place; channels beyond the prepared count pass.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Each band's pump envelope at the end of the last block (0 without pump); read by the
    // band-processor window.
    float getLivePumpLevel (int band) const noexcept;

    const KickDetector& getKickDetector() const noexcept { return kickDetector; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getMaximumDelaySamples() const noexcept { return maximumDelaySamples; }
    size_t getWorkLength() const noexcept { return wet.size(); }
    float getPumpAttack() const noexcept { return pumpAttack; }
    float getPumpRelease (int band) const noexcept
    {
        return pumpRelease[(size_t) std::clamp (band, 0, bandbank::numBands - 1)];
    }
    bool arePerBandDelaysEnabled() const noexcept { return perBandDelaysEnabled; }
    const bandbank::Values& getLevels() const noexcept { return levels; }
    const bandbank::Values& getQs() const noexcept { return qs; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }

    // The current delay (samples) of a band on a channel; -1 until the band first ran.
    float getCurrentDelay (int channel, int band) const noexcept;

private:
    struct ChannelState
    {
        bandshape::StateRow filters;
        // One power-of-two ring of band-passed samples per band, all written at the same
        // position; delay 0 reads the sample just written. The rings are spaced a little more than
        // their size apart, so the bands' equal positions fall into different cache sets.
        std::vector<float> rings;
        int write = 0;
        std::array<float, bandbank::numBands> currentDelays{}; // samples; -1 until first used

        static size_t spacing (size_t samplesPerRing) noexcept { return samplesPerRing + 32; }
        float* ring (size_t band, size_t samplesPerRing) noexcept
        {
            return rings.data() + band * spacing (samplesPerRing);
        }
        void clearRing (size_t band, size_t samplesPerRing) noexcept;
    };

    void designFilters();
    void computeGate (juce::dsp::AudioBlock<float>& block, size_t numChannels, size_t start, size_t length) noexcept;
    void computePumpEnvelopes (size_t length) noexcept;
    float targetDelaySeconds (size_t band, size_t channel) const noexcept;
    void processChannel (size_t channel, float* data, size_t length) noexcept;
    void writeRings (ChannelState& state, size_t length) noexcept;
    void addCopy (size_t lane, size_t channel, size_t pieceStart, size_t length) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    float defaultLeft = 0.01f, defaultRight = 0.02f;
    bool perBandDelaysEnabled = false;
    bandbank::Values delaysLeft{}, delaysRight{};
    std::vector<ChannelState> channelStates;
    bandshape::SectionRow sections;
    int maximumDelaySamples = 0;
    float delayGlide = 0.0f; // per-sample step toward a new delay, 30 ms
    bandbank::Values levels{};
    bool anyLevel = false; // some band's level counts as on: worked out when levels arrive
    bandbank::Values qs;
    std::vector<float> wet;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
    KickDetector kickDetector;
    Switches pumpOn{};
    bool anyPumpOn = false;
    bandbank::Values pumpReleaseMs{};
    bandbank::Values pumpRelease{};
    bandbank::Values pumpEnvelopes{};
    float pumpAttack = 0.0f;
    std::vector<float> gate;
    std::array<std::vector<float>, bandbank::numBands> pumpGains; // level times envelope, per sample
    std::array<std::atomic<float>, bandbank::numBands> livePumpLevels;
    // The envelopes and the live levels are all 0 already, so a block with nothing on has nothing
    // to clear.
    bool pumpsAtRest = true;
    bandshape::ActiveBands active;

    // The active bands' band-passes run in lanes over a piece of a block; then each band writes
    // its piece into its ring and adds its delayed copy to the wet buffer, in band order.
    size_t ringSize = 1;
    bandshape::PackedBands packed;
    bandshape::LaneSections laneSections;
    bandshape::LaneRows laneRows;
};
