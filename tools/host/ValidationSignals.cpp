/*
 * Generates the validation test signals block by block. position and the random generator carry
 * over between fill calls, so consecutive blocks form one continuous signal and a given seed
 * always yields the same samples.
 */
#include "tools/host/ValidationSignals.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace OrvelHost::validation
{

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::silence: return "silence";
        case Signal::noise: return "noise";
        case Signal::sine: return "sine";
        case Signal::impulses: return "impulses";
        case Signal::hostile: return "hostile input";
        case Signal::automated: return "noise, sine, silence and impulses";
    }
    return "?";
}

void SignalSource::fill (juce::AudioBuffer<float>& block)
{
    constexpr float sineGain = 0.5f;
    static const float hostileValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           1.0e30f,
                                           -3.0e38f,
                                           1.0e-40f }; // a denormal in

    // An impulse comes every 0.1 s. At 48 kHz the spacing is 4800, so impulses fall at positions
    // 7, 4807, 9607 and so on.
    const int impulseSpacing = juce::jmax (1, (int) (rate * 0.1));
    for (int i = 0; i < block.getNumSamples(); ++i, ++position)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            float v = 0.0f;
            // Channels draw noise from the one generator in turn. Each channel gets different
            // noise, and the sequence depends on the channel count.
            switch (signal)
            {
                case Signal::silence: break;
                case Signal::noise: v = noisePeak * (2.0f * random.nextFloat() - 1.0f); break;
                case Signal::sine:
                    v = sineGain
                        * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) position / rate);
                    break;
                case Signal::impulses: v = position % impulseSpacing == 7 ? 1.0f : 0.0f; break;
                case Signal::hostile:
                    // Channel 0 gets a hostile value at positions 0, 97, 194 and so on, and
                    // channel 1 at 13, 110 and so on. The table index moves on every 97 samples
                    // and is offset by the channel, so the channels cycle through the six values
                    // out of phase.
                    v = position % 97 == (juce::int64) ch * 13
                            ? hostileValues[(size_t) (position / 97 + ch) % std::size (hostileValues)]
                            : noisePeak * (2.0f * random.nextFloat() - 1.0f);
                    break;
                case Signal::automated:
                    // The kind cycles every four segments. With segment = 1600, positions 0 to
                    // 1599 are noise, 1600 to 3199 sine, 3200 to 4799 silence and 4800 to 6399
                    // impulses. With the default segment of 1, the kind changes on every sample.
                    switch ((position / segment) % 4)
                    {
                        case 0: v = automatedNoisePeak * (2.0f * random.nextFloat() - 1.0f); break;
                        case 1:
                            v = automatedSinePeak
                                * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) position
                                                    / rate);
                            break;
                        case 2: break;
                        default: v = position % impulseSpacing == 7 ? 1.0f : 0.0f; break;
                    }
                    break;
            }
            block.setSample (ch, i, v);
        }
    }
}

} // namespace OrvelHost::validation
