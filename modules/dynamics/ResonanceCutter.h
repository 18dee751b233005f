#pragma once

#include "modules/learn/LearnCapture.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// One RESO cut or learned resonance.
struct ResonanceCut
{
    bool on = false;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 4.0f;
};

// RESO: up to seven peak cuts in series, static, or dynamic (a cut only as deep as its
// resonance currently stands out of the spectrum around it). It also holds the LEARN capture
// that every learning module shares, which runs whether RESO is enabled or not.
class ResonanceCutter
{
public:
    static constexpr int numCuts = 7;
    static constexpr int captureSize = LearnCapture::frameSize;
    static constexpr int spectrumBins = LearnCapture::spectrumBins;
    static constexpr int detectorChunk = 32; // dynamic cuts follow their detectors in these steps

    ResonanceCutter();

    // Designs every cut flat at 1000 Hz, sizes the work and capture buffers and abandons a
    // running LEARN capture. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears cut filters, detectors and their powers; the capture is kept.
    void reset();

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    void setDepth (float depthFraction) noexcept; // clamped to 0..1.5
    void setDynamic (bool shouldBeDynamic) noexcept;
    void setCut (int index, bool on, float freqHz, float gainDb, float q) noexcept;

    // Honours a pending stop request and captures for LEARN, then (only when enabled) applies
    // the cuts in place. Redesigns only after a setting changed.
    void process (juce::AudioBuffer<float>& buffer);

    // LEARN control from the message thread.
    bool startLearn() noexcept { return capture.start(); } // false while a capture already runs
    void requestLearnStop() noexcept { capture.requestStop(); }
    LearnState getLearnState() const noexcept { return capture.getState(); }
    void setLearnState (LearnState state) noexcept { capture.setState (state); }
    int getFramesCounted() const noexcept { return capture.getFramesCounted(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getDepth() const noexcept { return depth; }
    bool isDynamic() const noexcept { return dynamic; }
    const ResonanceCut& getCut (int index) const noexcept { return cuts[clampedCut (index)]; }
    bool needsRedesign() const noexcept { return dirty; }
    bool isCutActive (int index) const noexcept { return active[clampedCut (index)]; }

    // The gain each cut applies (dB): its static gain, or minus its current dynamic cut; 0 when
    // inactive. Written once per block for the panel.
    float getCutMeterDb (int index) const noexcept { return cutMeterDb[clampedCut (index)].load(); }

    // The dynamic cut (dB, positive) for a resonance standing excessDb out of its surroundings:
    // nothing up to 3 dB, ramping to the full excess at 6 dB, at most maxCutDb.
    static float dynamicCutDb (float excessDb, float maxCutDb) noexcept;

    // The narrow-to-rest level a flat spectrum gives a detector pair at this Q (unclamped),
    // the zero point of the excess.
    static float flatSpectrumExcessOffsetDb (float q) noexcept;

    // The accumulated capture spectra, read by the LEARN analysis only while Stopped.
    const std::vector<double>& getMonoPowerSum() const noexcept { return capture.getMonoPowerSum(); }
    const std::vector<double>& getSidePowerSum() const noexcept { return capture.getSidePowerSum(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    static size_t clampedCut (int index) noexcept { return (size_t) juce::jlimit (0, numCuts - 1, index); }

    // The cut's designed frequency and Q: 20 Hz .. 0.45 x rate, Q 0.3..40.
    float designFrequency (const ResonanceCut& cut) const noexcept;
    static float designQ (const ResonanceCut& cut) noexcept { return juce::jlimit (0.3f, 40.0f, cut.q); }

    void designCuts() noexcept;
    void designPeak (size_t cut, float gainDb) noexcept;
    void runCut (size_t cut, float* const* data, int numChannels, int start, int length) noexcept;
    // A new frequency, Q or gain while the cut runs: the running filters fade out with the design
    // they have, and the new design starts from silence beside them.
    bool designMoved (size_t cut, float gainDb) const noexcept;
    void beginFade (size_t cut) noexcept;
    void runCrossfade (size_t cut, float* const* data, int numChannels, int start, int length) noexcept;
    void processDynamic (float* const* data, int numChannels, int numSamples) noexcept;
    float followResonance (size_t cut, const float* mono, int length) noexcept;

    double sampleRate = 44100.0;
    int channels = 2;
    bool enabled = false;
    bool dynamic = false;
    float depth = 1.0f;

    std::array<ResonanceCut, numCuts> cuts;
    std::array<ResonanceCut, numCuts> designedCuts;
    std::array<bool, numCuts> active{};
    bool dirty = true;

    std::array<Coefficients::Ptr, numCuts> cutCoefficients;
    std::array<std::vector<Filter>, numCuts> cutFilters;
    // A filter's coefficients never jump while it runs: jumping between two designs every few
    // samples can pump a narrow section's state up without limit.
    std::array<Coefficients::Ptr, numCuts> fadingCoefficients;
    std::array<std::vector<Filter>, numCuts> fadingFilters;
    std::array<float, numCuts> designedGainDb{};
    std::array<int, numCuts> fadeRemaining{};
    int fadeLength = 480;
    std::vector<float> fadeWork;
    std::array<Filter, numCuts> detectorNarrow; // band-pass at the cut's Q
    std::array<Filter, numCuts> detectorWide;   // band-pass at Q 0.7
    std::array<float, numCuts> narrowPower{};
    std::array<float, numCuts> widePower{};
    std::array<float, numCuts> cutAmountDb{};
    std::array<std::atomic<float>, numCuts> cutMeterDb;

    float chunkAttack = 0.1f;
    float chunkRelease = 0.01f;
    std::vector<float> monoWork; // the block's mono input, which every detector listens to

    LearnCapture capture;
};
