#include <fftw3.h>
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdlib>
#include <cstring>

namespace
{
size_t fftwWisdomLength()
{
    char* text = fftwf_export_wisdom_to_string();
    const size_t length = text != nullptr ? std::strlen (text) : 0;
    std::free (text);
    return length;
}
} // namespace

// juce::dsp::FFT must run on FFTW, not on JUCE's slow scalar fallback: planning a transform
// through it leaves FFTW wisdom behind, and the transform is still right.
TEST (FftEngine, JuceFftRunsOnFftw)
{
    constexpr int order = 11;
    constexpr int size = 1 << order;
    fftwf_forget_wisdom(); // other tests may have planned this size already
    const size_t before = fftwWisdomLength();

    juce::dsp::FFT fft (order);
    EXPECT_GT (fftwWisdomLength(), before) << "juce::dsp::FFT did not plan with FFTW";

    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = std::sin (juce::MathConstants<float>::twoPi * 100.0f * (float) i / (float) size);

    fft.performFrequencyOnlyForwardTransform (data.data());
    const auto peak = std::max_element (data.begin(), data.begin() + size / 2) - data.begin();
    EXPECT_EQ (peak, 100);
    EXPECT_NEAR (data[100], size / 2.0f, size * 1e-3f);
}
