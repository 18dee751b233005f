#pragma once

#include <atomic>
#include <complex>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// The LEARN capture's state; learning is the learning flag of GLUE, NY, MULTI and M/S.
enum class LearnState
{
    idle = 0,
    learning = 1,
    stopped = 2
};

// LEARN's capture on the audio thread: 8192-sample frames of the mono sum and the side signal
// (hop 4096), Hann-windowed, their power spectra summed over the frames loud enough to count,
// until a stop request or 30 s of counted music.
//
// The power sums cross threads only through the state: the audio thread writes them only while
// Learning and publishes Stopped with a release store; the message thread reads them only after
// an acquire load sees Stopped, and clears them before its release store of Learning.
class LearnCapture
{
public:
    static constexpr int frameSize = 8192;
    static constexpr int hopSize = frameSize / 2;
    static constexpr int spectrumBins = frameSize / 2 + 1;
    static constexpr double maxSeconds = 30.0;
    static constexpr float silenceRms = 0.0031622776f; // 10^-2.5, about -50 dBFS

    // Allocates the frames, window, transform buffers and sums; abandons a running capture.
    void prepare (double sampleRate);

    // Audio thread, every block whatever RESO's switch: honours a stop request, then captures
    // while Learning. The first `numChannels` channels are read.
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread. start clears the sums and sets Learning; false while already Learning.
    bool start() noexcept;
    void requestStop() noexcept { stopRequested.store (true); }
    LearnState getState() const noexcept { return state.load (std::memory_order_acquire); }
    void setState (LearnState newState) noexcept { state.store (newState, std::memory_order_release); }
    int getFramesCounted() const noexcept { return framesCounted.load(); }
    double getSecondsCounted() const noexcept { return framesCounted.load() * (double) hopSize / sampleRate; }

    // The summed power spectra (4097 bins each); read them only while Stopped.
    const std::vector<double>& getMonoPowerSum() const noexcept { return monoPowerSum; }
    const std::vector<double>& getSidePowerSum() const noexcept { return sidePowerSum; }

private:
    // Empty sums and frames, then the state (published last, with a release store).
    void restart (LearnState newState) noexcept;
    void analyseFrame() noexcept;

    double sampleRate = 44100.0;
    std::vector<float> window;
    std::vector<float> monoCapture;
    std::vector<float> sideCapture;
    // Both frames go through one complex transform (mono real, side imaginary): the framework's
    // real-only transform allocates on FFTW, its complex one does not.
    std::vector<std::complex<float>> frameTime;
    std::vector<std::complex<float>> frameSpectrum;
    juce::dsp::FFT fft{ 13 };
    std::vector<double> monoPowerSum;
    std::vector<double> sidePowerSum;
    int fillPosition = 0;
    std::atomic<int> framesCounted{ 0 };
    std::atomic<LearnState> state{ LearnState::idle };
    std::atomic<bool> stopRequested{ false };
};
