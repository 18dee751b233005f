#pragma once

#include <array>
#include <vector>

// The maximizer's DIRT stage: a fixed linear-phase low-pass pre-filter, 4× oversampling through
// an 81-tap Kaiser-windowed sinc, a static saturation curve clipping at level a, and decimation
// through the same kernel. Its delay is exactly M + 20 samples, M being half the pre-filter
// (64 at 48 kHz).
class DirtClipper
{
public:
    static constexpr int kernelLength = 81;
    static constexpr int factor = 4;
    static constexpr int numChannels = 2;

    DirtClipper();

    // The pre-filter resampled to the rate, the kernel, both channel states. Allocates.
    void prepare (double sampleRate);

    // Zeroes the rings of both channels.
    void reset() noexcept;

    // One sample of a channel (0 or 1) in, one out, clipping at level a (> 0).
    double processSample (int channel, double x, double a) noexcept;

    // numSamples of a channel in place, each as processSample gives it (rounded to float); the
    // two calls may alternate. The filters run over pieces of the block, several outputs at once.
    void processBlock (int channel, float* samples, int numSamples, double a) noexcept;

    // M: half the pre-filter length, rounded down.
    int getHalfLength() const noexcept { return halfLength; }
    int getPreFilterLength() const noexcept { return (int) preFilter.size(); }
    int getLatency() const noexcept { return halfLength + 20; }
    const std::vector<double>& getPreFilter() const noexcept { return preFilter; }
    const std::array<double, kernelLength>& getKernel() const noexcept { return kernel; }

    // M for a rate: ceil(64 × rate / 48000) (64 for a rate that is not a positive number).
    static int halfLengthFor (double sampleRate) noexcept;

    // The pre-filter for a rate: the 48 kHz table, or the table resampled with a Hann-windowed
    // sinc. Always 2M + 1 symmetric taps.
    static std::vector<double> designPreFilter (double sampleRate);

    // The saturation curve S(f) for f ≥ 0: linear below 0.005, the table up to 3.96, a power
    // law above.
    static double saturate (double f) noexcept;

    // The most samples processBlock filters at once.
    static constexpr int blockPiece = 64;

private:
    struct Channel
    {
        std::vector<double> preRing; // twice the pre-filter length: one window always contiguous
        int preIndex = 0;
        std::array<double, 2 * 22> upRing{};
        int upIndex = 0;
        std::array<double, 2 * kernelLength> overRing{};
        int overIndex = 0;
    };

    double sampleRate = 48000.0;
    int halfLength = 64;
    std::vector<double> preFilter;
    std::array<double, kernelLength> kernel{};
    std::array<Channel, numChannels> channels;

    // processBlock's piece and the history before it, newest first: the input (pre-filter
    // length - 1 back), the pre-filtered signal (21 back) and the oversampled signal (80 back).
    void processPiece (Channel& c, float* samples, int numSamples, double a) noexcept;
    std::vector<double> pieceInput;
    std::array<double, blockPiece + 21> pieceFiltered{};
    std::array<double, factor * blockPiece + kernelLength - 1> pieceOversampled{};
};
