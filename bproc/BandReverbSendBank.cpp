#include "bproc/BandReverbSendBank.h"

namespace
{
constexpr float sendsFrom = 0.001f;
constexpr float shortestSeconds = 0.02f;
constexpr float longestSeconds = 2.0f; // the top of the reverb-time range; bounds the impulse's memory
constexpr float startSeconds = 1.0f;

// Time for the convolution's own loader to pick up a handed-over impulse (it looks every 10 ms)
// and for its 50 ms crossfade.
constexpr double loadAndFadeSeconds = 0.25;

// Wet samples this small count as silence: skipping them changes the output by less than
// -250 dBFS, and a decaying filter that never quite reaches 0 cannot keep the convolution busy.
constexpr float silentBelow = 1.0e-15f;
} // namespace

BandReverbSendBank::BandReverbSendBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
    sendFilters.resize ((size_t) channels);
}

BandReverbSendBank::~BandReverbSendBank() { builder.stop(); }

int BandReverbSendBank::convolutionHeadSize (int maximumBlock) noexcept
{
    return std::clamp (32 * juce::nextPowerOfTwo (std::clamp (maximumBlock, 1, 256)), 128, 4096);
}

void BandReverbSendBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    sendFilters.clear();
    sendFilters.resize ((size_t) channels);

    const int block = (int) std::min (bandshape::workLength (spec), (size_t) std::numeric_limits<int>::max());
    if (wet.getNumChannels() != channels || wet.getNumSamples() != block)
        wet.setSize (channels, block);
    wet.clear();

    // A build for the old rate must not arrive after this.
    builder.restart (sampleRate);

    // The first impulse is installed before the convolution is prepared, so it is active from the
    // first block instead of after a crossfade from the framework's default.
    reverbTime = std::clamp (startSeconds, shortestSeconds, longestSeconds);
    auto impulse = makeRandomReverbImpulse (reverbTime, sampleRate);
    impulseSeconds = reverbTime;
    impulseLength = impulse.samples.getNumSamples();
    impulseSeed = impulse.seed;
    const int head = convolutionHeadSize (block);
    if (convolution == nullptr || head != headSize)
    {
        convolution = std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform{ head });
        headSize = head;
    }
    convolution->loadImpulseResponse (std::move (impulse.samples), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    convolution->prepare ({ sampleRate, (juce::uint32) block, (juce::uint32) channels });

    longestSoundingImpulse = impulseLength;
    noteImpulseLength (impulseLength);
    silentSamples = idleAfterSamples + 1;

    sendLevels.fill (0.0f);
    anySendOn = false;
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
    active = {};
}

void BandReverbSendBank::reset() noexcept
{
    for (auto& row : sendFilters)
        for (auto& f : row)
            f.reset();

    wet.clear();
    if (convolution != nullptr)
        convolution->reset();
    longestSoundingImpulse = impulseLength;
    noteImpulseLength (impulseLength);
    silentSamples = idleAfterSamples + 1;
}

void BandReverbSendBank::designFilters() { bandshape::designRow (sections, sampleRate, frequencies, qs); }

void BandReverbSendBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandReverbSendBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandReverbSendBank::setTime (float seconds) noexcept
{
    if (!std::isfinite (seconds))
        return;

    const float t = std::clamp (seconds, shortestSeconds, longestSeconds);
    if (approximatelyEqualValues (t, reverbTime))
        return;

    reverbTime = t;
    builder.request (t);
}

void BandReverbSendBank::setSends (const bandbank::Values& sends) noexcept
{
    bandshape::storeClamped (sendLevels, sends, 0.0f, 1.0f, 0.0f);
    anySendOn = std::any_of (sendLevels.begin(), sendLevels.end(), [] (float s) { return s >= sendsFrom; });
}

void BandReverbSendBank::noteImpulseLength (int length) noexcept
{
    longestSoundingImpulse = std::max (longestSoundingImpulse, length);

    // Input reaches the output through the head's blocks and the tail's partitions; past those
    // and the impulse, every buffer inside the convolution holds transforms of zeros.
    const juce::int64 partitions = 2 * ((juce::int64) headSize + juce::nextPowerOfTwo (wet.getNumSamples()));
    idleAfterSamples =
        (juce::int64) longestSoundingImpulse + partitions + (juce::int64) std::ceil (loadAndFadeSeconds * sampleRate);
}

void BandReverbSendBank::adoptBuiltImpulse() noexcept
{
    if (convolution == nullptr)
        return;

    builder.take (reverbTime,
                  [this] (ReverbImpulse& impulse)
                  {
                      impulseSeconds = impulse.seconds;
                      impulseLength = impulse.samples.getNumSamples();
                      impulseSeed = impulse.seed;

                      // Wait-free: the framework moves the buffer into its loader's queue.
                      convolution->loadImpulseResponse (
                          std::move (impulse.samples), impulse.sampleRate, juce::dsp::Convolution::Stereo::yes,
                          juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

                      // Keep the convolution running until the new impulse is in and crossfaded.
                      noteImpulseLength (impulseLength);
                      silentSamples = 0;
                  });
}

void BandReverbSendBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    adoptBuiltImpulse();

    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || n > sendFilters.size() || wet.getNumSamples() == 0 || convolution == nullptr)
        return;

    // No sends and the tail long rung out: every chunk would find the convolution idle and the
    // silence count at its top, so nothing changes but which bands count as running.
    if (!anySendOn && silentSamples > idleAfterSamples && longestSoundingImpulse == impulseLength
        && isConvolutionIdle())
    {
        active.rest();
        return;
    }

    const bool anySend = active.update ([this] (size_t b) { return sendLevels[b] >= sendsFrom; });
    for (size_t b = 0; b < active.now.size(); ++b)
        if (active.started (b))
            bandshape::resetBand (sendFilters, b);

    // The lanes feed only the sends: with none, they are left as they are.
    if (anySend)
    {
        packed.pack ([this] (size_t b) { return active.now[b]; });
        laneSections.pack (sections, packed);
        packed.fill (laneSends, [this] (size_t b) { return sendLevels[b]; });
    }

    const size_t wetChannels = (size_t) std::min (wet.getNumChannels(), 2);

    bandshape::forEachChunk (
        numSamples, (size_t) wet.getNumSamples(),
        [&] (size_t start, size_t length)
        {
            bool silent = true;
            if (anySend)
            {
                sendBands (n, block, start, length);

                for (size_t c = 0; c < n; ++c)
                {
                    float* w = wet.getWritePointer ((int) c);
                    for (size_t i = 0; i < length; ++i)
                    {
                        // A non-finite sample would sit in the convolution for a whole impulse.
                        if (!std::isfinite (w[i]))
                            w[i] = 0.0f;
                        silent = silent && std::abs (w[i]) < silentBelow;
                    }
                }
            }

            silentSamples = silent ? std::min (silentSamples + (juce::int64) length, idleAfterSamples + 1) : 0;
            if (isConvolutionIdle())
                return;

            if (!anySend)
                for (size_t c = 0; c < wetChannels; ++c)
                    juce::FloatVectorOperations::clear (wet.getWritePointer ((int) c), (int) length);

            auto wetBlock =
                juce::dsp::AudioBlock<float> (wet).getSubsetChannelBlock (0, wetChannels).getSubBlock (0, length);
            convolution->process (juce::dsp::ProcessContextReplacing<float> (wetBlock));

            for (size_t c = 0; c < n; ++c)
                juce::FloatVectorOperations::add (block.getChannelPointer (c) + start, wet.getReadPointer ((int) c),
                                                  (int) length);
        });

    // Once idle, only the current impulse can sound again.
    if (isConvolutionIdle() && longestSoundingImpulse != impulseLength)
    {
        longestSoundingImpulse = impulseLength;
        noteImpulseLength (impulseLength);
        silentSamples = idleAfterSamples + 1;
    }
}

void BandReverbSendBank::sendBands (size_t numChannels, juce::dsp::AudioBlock<float>& block, size_t start,
                                    size_t length) noexcept
{
    for (int c = 0; c < wet.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear (wet.getWritePointer (c), (int) length);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const float* input = block.getChannelPointer (c) + start;
        float* w = wet.getWritePointer ((int) c);

        // Each band's send of its band-passed input, summed into the wet bus in band order.
        bandshape::runBandPasses (
            sendFilters[c], packed,
            [&] (auto lane, bandshape::LaneStates& states, size_t groups) ORVEL_LANES_LAMBDA
            {
                using V = decltype (lane);
                bandshape::forEachChunk (length, bandshape::lanePieceLength,
                                         [&] (size_t piece, size_t pieceLength) ORVEL_LANES_LAMBDA
                                         {
                                             for (size_t i = 0; i < pieceLength; ++i)
                                             {
                                                 const auto x = V::broadcast (input[piece + i]);
                                                 for (size_t g = 0; g < groups; ++g)
                                                     laneRows[i].setGroup (
                                                         g, laneSends.group<V> (g)
                                                                * bandshape::processGroup (laneSections, states, g, x));
                                             }
                                             bandshape::addLaneSums (laneRows, pieceLength, packed.count, w + piece);
                                         });
            });
    }
}
