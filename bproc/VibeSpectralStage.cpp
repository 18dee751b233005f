#include "bproc/VibeSpectralStage.h"

#include <algorithm>
#include <cmath>

int VibeSpectralStage::frameSizeForRate (double fs) noexcept
{
    if (!(std::isfinite (fs) && fs > 0.0))
        return 2048;

    int n = 2048;
    while (fs * 2048.0 * 0.75 > (double) n * 48000.0 && n < (1 << 20))
        n *= 2;
    return n;
}

void VibeSpectralStage::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    frameSize = frameSizeForRate (sampleRate);
    hopSize = frameSize / 4;

    int order = 0;
    while ((1 << order) < frameSize)
        ++order;
    fft = std::make_unique<juce::dsp::FFT> (order);

    window.resize ((size_t) frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / frameSize));

    const auto n = (size_t) frameSize;
    for (auto& c : channels)
    {
        c.inputFifo.assign (n, 0.0f);
        c.accumulator.assign (n, 0.0f);
        c.outputFifo.assign ((size_t) hopSize, 0.0f);
        c.work.assign (2 * n, 0.0f);
    }

    const auto bins = n / 2 + 1;
    midCurveDb.assign (bins, 0.0f);
    sideCurveDb.assign (bins, 0.0f);
    midGains.assign (bins, 1.0f);
    sideGains.assign (bins, 1.0f);
    lastAmount = -1.0f;

    reset();
}

void VibeSpectralStage::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.inputFifo.begin(), c.inputFifo.end(), 0.0f);
        std::fill (c.accumulator.begin(), c.accumulator.end(), 0.0f);
        std::fill (c.outputFifo.begin(), c.outputFifo.end(), 0.0f);
    }
    fifoPosition = 0;
}

void VibeSpectralStage::setAmount (float newAmount) noexcept
{
    amount = std::isnan (newAmount) ? 0.0f : std::clamp (newAmount, 0.0f, 1.0f);
}

void VibeSpectralStage::process (juce::dsp::AudioBlock<float> block, float newAmount) noexcept
{
    setAmount (newAmount);

    const auto numChannels = block.getNumChannels();
    if (numChannels == 0 || channels[0].inputFifo.empty())
        return;

    const bool stereo = numChannels > 1;
    float* left = block.getChannelPointer (0);
    float* right = stereo ? block.getChannelPointer (1) : nullptr;
    const int writeOffset = frameSize - hopSize;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto pos = (size_t) fifoPosition;
        const float inLeft = left[i];
        const float inRight = stereo ? right[i] : inLeft;

        channels[0].inputFifo[pos + (size_t) writeOffset] = inLeft;
        channels[1].inputFifo[pos + (size_t) writeOffset] = inRight;

        left[i] = channels[0].outputFifo[pos];
        if (stereo)
            right[i] = channels[1].outputFifo[pos];

        if (++fifoPosition == hopSize)
        {
            fifoPosition = 0;
            runFrame();
        }
    }
}

void VibeSpectralStage::runFrame() noexcept
{
    // Each sample enters the input FIFO one hop short of its end and reaches its start after
    // three more frames; handing that hop to the output delays it by exactly one frame.
    const auto hop = (size_t) hopSize;
    for (auto& c : channels)
    {
        std::copy (c.inputFifo.begin(), c.inputFifo.begin() + (std::ptrdiff_t) hop, c.outputFifo.begin());
        std::copy (c.inputFifo.begin() + (std::ptrdiff_t) hop, c.inputFifo.end(), c.inputFifo.begin());
    }
}
