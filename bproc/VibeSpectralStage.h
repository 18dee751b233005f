#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>
#include <vector>

// The short-time spectral stage after the band processor, driven by the VIBE amount. Every bin
// gets a fixed mid and side tone curve scaled by the amount, and where the side is louder than
// the mid the side is pulled toward it. Frames of N samples (Hann window, hop N/4) are added
// back with a factor 0.5, so with amount 0 the stage is a delay of exactly N samples. It always
// runs (with amount 0 under bypass), so that delay is always in the signal.
//
// At amount 0 the transforms would only give the input back, so once every frame still playing
// out was made at amount 0 the stage runs as a plain delay line instead. The last two frames of
// input are always kept, and leaving the delay rebuilds the FIFOs and the overlap-add state that
// the amount-0 frames would have left, so the shaping starts exactly as if it had run throughout.
//
// Per block: setAmount, then process. No allocation after prepare.
class VibeSpectralStage
{
public:
    VibeSpectralStage() = default;

    // Frame size 2048, doubled while sampleRate * 2048 * 0.75 > size * 48000; hop a quarter of
    // it; FFT, analysis window, per-bin curves and per-channel buffers for two channels; then
    // reset. Allocates.
    void prepare (double sampleRate);

    // Zeroes the FIFOs, accumulators and the FIFO position.
    void reset() noexcept;

    // Clamped to 0..1 (NaN counts as 0).
    void setAmount (float newAmount) noexcept;

    // Processes the first two channels in place (a mono block uses channel 0 for both sides of
    // the analysis and writes only channel 0). Nothing happens before prepare or without
    // channels; further channels pass untouched.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // setAmount, then process.
    void process (juce::dsp::AudioBlock<float> block, float newAmount) noexcept;

    // Under bypass the stage only delays the plug-in's input, yet on entering bypass it still
    // holds a frame of the processed path's audio: played as it is, that audio would skip every
    // stage after this one (auto gain, volume, the maximizer's ceiling). So the stage keeps the
    // last frame of the plug-in's own input: holdBypassInput records it in processed blocks
    // (before the band processor), beginBypass marks the switch, and processBypassed runs the
    // stage at amount 0 while playing the recorded input in place of the held frame, so the
    // bypass path gives the input delayed by the frame from its first sample.
    void holdBypassInput (const juce::dsp::AudioBlock<const float>& block) noexcept;
    void beginBypass() noexcept { bypassFrameLeft = frameSize; }
    void processBypassed (juce::dsp::AudioBlock<float> block) noexcept;

    // The stage's latency, samples.
    int getFrameSize() const noexcept { return frameSize; }
    int getHopSize() const noexcept { return hopSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getAmount() const noexcept { return amount; }

    static int frameSizeForRate (double sampleRate) noexcept;

    // The tone curves in dB, entry k at 10 * 2^(k/24) Hz.
    static constexpr int curveTableSize = 271;
    static const std::array<float, curveTableSize>& midCurveTable() noexcept;
    static const std::array<float, curveTableSize>& sideCurveTable() noexcept;

private:
    void computeCurves();
    void updateGains() noexcept;
    void shapeBin (std::complex<float>& left, std::complex<float>& right, size_t bin) const noexcept;
    void runFrame() noexcept;
    void pushHistory (const float* left, const float* right, size_t numSamples) noexcept;
    void processAsDelay (float* left, float* right, size_t numSamples) noexcept;
    void leaveDelay() noexcept;

    struct ChannelBuffers
    {
        std::vector<float> inputFifo, accumulator, outputFifo;
    };

    double sampleRate = 48000.0;
    int frameSize = 2048;
    int hopSize = 512;
    int fifoPosition = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::array<ChannelBuffers, 2> channels;

    // The plug-in's input over the last two frames (so a frame-long piece can be written before
    // it is read a frame later), where the next sample goes, and how much of the frame held on
    // entering bypass is still to be replaced.
    std::array<std::vector<float>, 2> bypassInput;
    int bypassInputWrite = 0;
    int bypassFrameLeft = 0;

    // Both channels go through one complex transform, left as the real and right as the
    // imaginary part: half the work of two real transforms, and unlike the framework's real-only
    // transforms on FFTW it allocates nothing per call.
    std::vector<std::complex<float>> frameTime, frameSpectrum;
    std::vector<float> midCurveDb, sideCurveDb, midGains, sideGains;

    // The stage's own input over the last two frames (a power of two, so positions wrap by mask),
    // where the next sample goes, whether the stage runs as a plain delay, and how many frames in
    // a row ran at amount 0 (the delay may take over once a whole window of them has played).
    // overlapWindowSum[i] is the sum of the window values with which the frames already run
    // cover accumulator entry i after its shift.
    std::array<std::vector<float>, 2> history;
    size_t historyWrite = 0;
    bool runningAsDelay = true;
    int framesAtZero = 0;
    std::vector<float> overlapWindowSum;
    float amount = 0.0f;
    float lastAmount = -1.0f; // gains not yet computed
    float balanceStrength = 0.0f;
};
