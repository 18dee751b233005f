#pragma once

#include "bproc/BandCascade.h"

#include <vector>

// Per-band dynamics of the band processor (a dynamic EQ): a band-pass detector per band measures
// the mono input over 50 ms windows and turns that band's peaking filter down (or up) by up to
// its compression target.
class BandCompBank
{
public:
    BandCompBank();

    // Rate, 50 ms window, fresh gain filters for max(1, numChannels) channels, a sidechain of the
    // maximum block, targets/gains/peaks/position zeroed, frequencies on the (warped) grid, every
    // detector and gain filter designed. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter state and zeroes gains, peaks and the window position.
    void reset() noexcept;

    // Where each band's gain filter sits; the first call always counts as a change. A value below
    // 1 Hz (or NaN) means the band centre.
    void setTargetFrequencies (const bandbank::Values& frequenciesHz) noexcept;
    void setDetectorQ (float q) noexcept; // clamped to 0.3..12
    void setTargetQ (float q) noexcept;   // clamped to 0.3..12
    void setFrequencies (const bandbank::Values& frequenciesHz) noexcept;
    // Gain change at full loudness per band, dB (positive cuts when loud); written every block.
    // NaN counts as 0 and values are limited to +-200 dB, so a hostile target cannot poison the gains.
    void setCompressionTargets (const bandbank::Values& targetsDb) noexcept;

    // Detects, updates the gains at a window end and filters in place. A block longer than the
    // prepared maximum is taken in pieces of that size, each counting as a block.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Band-pass detectors at the band centres with the detector Q.
    void designDetectors() noexcept;
    // Every band's gain filter from its current gain, at once at the current targets.
    void designGainFilters() noexcept;
    // One band's peaking filter at the target frequency in force, installed for every channel
    // without allocating.
    void updateGainFilter (int band) noexcept;

    // The gain each band's filter applies now, dB (for the band snapshot).
    const bandbank::Values& getGainsDb() const noexcept { return gains; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getWindowLength() const noexcept { return windowLength; }
    size_t getSidechainLength() const noexcept { return sidechain.size(); }
    float getDetectorQ() const noexcept { return detectorQ; }
    float getTargetQ() const noexcept { return targetQ; }
    bool areTargetsSet() const noexcept { return targetsSet; }
    const bandbank::Values& getTargetFrequencies() const noexcept { return targetFrequencies; }
    const bandbank::Values& getCompressionTargets() const noexcept { return compressionTargets; }
    const bandbank::Values& getFrequencies() const noexcept { return frequencies; }
    // The sections band's detector and gain filter play now.
    BiquadCoeffs getDetectorSection (int band) const noexcept;
    BiquadCoeffs getGainSection (int band) const noexcept;

private:
    static bool isActive (float targetDb) noexcept { return std::abs (targetDb) >= 0.5f; }
    double gainFilterFrequency (int band) const noexcept;
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    // Counts a piece into the window; true when the window ends with it.
    bool advanceWindow (size_t pieceLength) noexcept;
    void detect (size_t numSamples) noexcept;
    void filterChannels (juce::dsp::AudioBlock<float>& block) noexcept;
    void endWindow() noexcept;
    // New target frequencies or Q: a band that ran in the last block fades over (see beginFade);
    // the rest take the new design at once.
    void moveGainFilters() noexcept;
    void beginFade() noexcept;
    void runFade (juce::dsp::AudioBlock<float>& block, size_t filteredChannels,
                  const bandcascade::Layout& layout) noexcept;
    // Mixes the fading design's output into the piece's start and counts the fade on.
    void endFadePiece (juce::dsp::AudioBlock<float>& block, size_t filteredChannels) noexcept;

    float detectorQ = 4.0f, targetQ = 2.0f;
    bool targetsSet = false;
    bandbank::Values targetFrequencies{};
    double sampleRate = 44100.0;
    int channels = 2;
    int windowLength = 2205;
    int windowPosition = 0;
    bandshape::StateRow detectors;                // on the mono sidechain
    std::vector<bandshape::StateRow> gainFilters; // per channel, the running bands in series
    bandbank::CoefficientRow detectorCoefficients, gainCoefficients;
    bandshape::PackedBands runningBands;
    // A gain filter's design never jumps while it runs: jumping between two targets every few
    // samples pumps the section's state up. The running filters fade out with the design they
    // have while the new design starts from silence beside them, one fade of 10 ms at a time; a
    // change during a fade waits for its end.
    std::array<double, bandbank::numBands> designedFrequencies{}, fadingFrequencies{};
    std::array<float, bandbank::numBands> designedQ{}, fadingQ{};
    bandbank::CoefficientRow fadingCoefficients;
    std::vector<bandshape::StateRow> fadingFilters; // per channel
    juce::AudioBuffer<float> fadeWork;
    int fadeLength = 480, fadeRemaining = 0;
    bool movePending = false;
    bandbank::Values compressionTargets{};
    bool anyTarget = false; // some band runs: worked out when the targets arrive
    bandbank::Values gains{};
    bandbank::Values windowPeaks{};
    // No band ran in the last piece and every gain and peak is 0: a window's end has nothing to
    // change, so with no target the bank only counts the window on.
    bool resting = false;
    // Whether each band ran in the last block: a band that starts again begins from clean states,
    // so it never replays audio it held from before it stopped.
    std::array<bool, bandbank::numBands> wasRunning{};
    std::vector<float> sidechain;
    float warpLow = 0.0f, warpHigh = 0.0f;
    bandbank::Values frequencies;
};
