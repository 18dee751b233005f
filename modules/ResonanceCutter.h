#pragma once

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

// The LEARN capture's state; Learning is the learning flag of GLUE, NY, MULTI and M/S.
enum LearnState
{
    learnIdle = 0,
    learnLearning = 1,
    learnStopped = 2
};

// RESO: up to seven static or dynamic peak cuts. It also holds the LEARN capture that every
// learning module shares, which runs whether RESO is enabled or not.
class ResonanceCutter
{
public:
    static constexpr int numCuts = 7;
    static constexpr int captureSize = 8192;
    static constexpr int spectrumBins = captureSize / 2 + 1;

    ResonanceCutter();

    // Designs every cut flat at 1000 Hz, sizes the work and capture buffers and abandons a
    // running LEARN capture. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears cut filters, detectors and their powers; the capture is kept.
    void reset();

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    void setDepth (float depthFraction) noexcept;
    void setDynamic (bool shouldBeDynamic) noexcept;
    void setCut (int index, bool on, float freqHz, float gainDb, float q) noexcept;

    // Honours a pending stop request, then (only when enabled) applies the cuts in place.
    void process (juce::AudioBuffer<float>& buffer);

    // LEARN control from the message thread.
    bool startLearn() noexcept; // false while a capture already runs
    void requestLearnStop() noexcept { stopRequested.store (true); }
    int getLearnState() const noexcept { return learnState.load(); }
    void setLearnState (int state) noexcept { learnState.store (state); }
    int getFramesCounted() const noexcept { return framesCounted.load(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getDepth() const noexcept { return depth; }
    bool isDynamic() const noexcept { return dynamic; }
    const ResonanceCut& getCut (int index) const noexcept
    {
        return cuts[(size_t) juce::jlimit (0, numCuts - 1, index)];
    }
    bool needsRedesign() const noexcept { return dirty; }
    float getCutMeterDb (int index) const noexcept
    {
        return cutMeterDb[(size_t) juce::jlimit (0, numCuts - 1, index)].load();
    }

    // The accumulated capture spectra, read by the LEARN analysis only while Stopped.
    const std::vector<double>& getMonoPowerSum() const noexcept { return monoPowerSum; }
    const std::vector<double>& getSidePowerSum() const noexcept { return sidePowerSum; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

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
    std::array<Filter, numCuts> detectorNarrow; // band-pass at the cut's Q
    std::array<Filter, numCuts> detectorWide;   // band-pass at Q 0.7
    std::array<float, numCuts> narrowPower{};
    std::array<float, numCuts> widePower{};
    std::array<float, numCuts> cutAmountDb{};
    std::array<std::atomic<float>, numCuts> cutMeterDb;

    float chunkAttack = 0.1f;
    float chunkRelease = 0.01f;
    std::vector<float> monoWork;

    std::vector<float> window;
    std::vector<float> monoCapture;
    std::vector<float> sideCapture;
    std::vector<float> fftWork;
    juce::dsp::FFT fft{ 13 };
    std::vector<double> monoPowerSum;
    std::vector<double> sidePowerSum;
    int fillPosition = 0;
    std::atomic<int> framesCounted{ 0 };
    std::atomic<int> learnState{ learnIdle };
    std::atomic<bool> stopRequested{ false };
};
