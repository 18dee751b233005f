#include "modules/reverb/ReverseVerb.h"

#include "dsp/FloatCompare.h"

#include <cmath>

namespace
{
// The convolution's first 2048 impulse samples (at 48 kHz) run at the block size, the rest
// in partitions of that length: no added latency, and the cost stays low for long decays and
// short blocks.
constexpr int tailPartitionAt48k = 2048;

// A new impulse fades in over 50 ms while the previous one fades out.
constexpr double fadeSeconds = 0.05;

// How often the worker looks for a new decay, and the least time between two impulses it
// hands over, so that automating the decay keeps the worker from building without pause.
constexpr int workerPollMs = 5;
constexpr int workerSpacingMs = 20;

// An offline render waits for a moving decay's impulse at most once per this much audio, so that
// automating the decay costs a bounded number of builds per second of the song. A worker that
// never delivers (it cannot, short of a fault) holds the render up for at most the limit.
constexpr double offlineSpacingSeconds = 0.1;
constexpr juce::uint32 offlineWaitLimitMs = 20000;
constexpr int offlineWaitStepMs = 50;

constexpr float startDecaySeconds = 1.2f;

float clampToBand (float hz, double sampleRate) noexcept
{
    return std::isfinite (hz) ? juce::jlimit (20.0f, (float) (0.49 * sampleRate), hz) : 1000.0f;
}
} // namespace

juce::AudioBuffer<float> makeReverseVerbImpulse (float decaySeconds, double sampleRate)
{
    const double t = std::max (0.05, std::isfinite (decaySeconds) ? (double) decaySeconds : 1.2);
    const int length = std::max (1, (int) std::ceil (t * sampleRate * 1.5));
    juce::AudioBuffer<float> impulse (2, length);

    juce::Random random (1);
    double sumSquares = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        auto* data = impulse.getWritePointer (c);
        for (int j = 0; j < length; ++j)
        {
            const float envelope = (float) std::exp (-3.0 * j / (t * sampleRate));
            data[j] = envelope * (2.0f * random.nextFloat() - 1.0f);
            sumSquares += (double) data[j] * data[j];
        }
    }

    const double rms = std::sqrt (sumSquares / std::max (1.0, 2.0 * length));
    if (rms > 1.0e-8)
        impulse.applyGain ((float) (0.01 / rms));
    return impulse;
}

//==============================================================================
// Builds the convolution for the latest decay the audio thread asked for and offers it.
class ReverseVerb::ImpulseWorker : public juce::Thread
{
public:
    ImpulseWorker (ReverseVerb& ownerIn, float alreadyBuilt)
        : juce::Thread ("REVERSE impulse")
        , owner (ownerIn)
        , built (alreadyBuilt)
    {
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            reclaimRetired();
            const float wanted = owner.requestedDecay.load (std::memory_order_acquire);
            const int free = wanted > 0.0f && wanted != built ? findFreeSlot() : -1;
            if (free < 0)
            {
                wait (workerPollMs);
                continue;
            }

            auto& slot = owner.slots[(size_t) free];
            slot.convolution = owner.makeConvolution (wanted);
            slot.decay = wanted;
            slot.state.store (slotOffered, std::memory_order_release);
            // An offer the audio thread has not taken yet is ours again: the newer one wins.
            const int replaced = owner.offeredSlot.exchange (free, std::memory_order_acq_rel);
            if (replaced >= 0)
                owner.slots[(size_t) replaced].state.store (slotRetired, std::memory_order_release);
            owner.offerMade.signal();
            built = wanted;
            wait (workerSpacingMs);
        }
    }

private:
    void reclaimRetired()
    {
        for (auto& slot : owner.slots)
        {
            if (slot.state.load (std::memory_order_acquire) != slotRetired)
                continue;
            slot.convolution.reset();
            slot.decay = -1.0f;
            slot.state.store (slotFree, std::memory_order_release);
        }
    }

    int findFreeSlot() const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (owner.slots[(size_t) i].state.load (std::memory_order_acquire) == slotFree)
                return i;
        return -1;
    }

    ReverseVerb& owner;
    float built;
};

//==============================================================================
ReverseVerb::ReverseVerb() = default;

ReverseVerb::~ReverseVerb() { stopWorker(); }

void ReverseVerb::stopWorker()
{
    // Waits out an impulse in the making (a second or so at the longest decay) rather than
    // killing the thread mid-build, which could leave the heap or a lock in any state.
    if (worker != nullptr)
        worker->stopThread (-1);
    worker.reset();
}

std::unique_ptr<PartitionedConvolution> ReverseVerb::makeConvolution (float decay) const
{
    // Longer tail partitions at higher rates keep the tail's share of the work the same.
    const int rateFactor = juce::nextPowerOfTwo ((int) std::ceil (sampleRate / 48000.0));
    return std::make_unique<PartitionedConvolution> (makeReverseVerbImpulse (decay, sampleRate), blockCapacity,
                                                     tailPartitionAt48k * rateFactor);
}

void ReverseVerb::prepare (const juce::dsp::ProcessSpec& spec)
{
    stopWorker();
    for (auto& slot : slots)
    {
        slot.convolution.reset();
        slot.decay = -1.0f;
        slot.state.store (slotFree);
    }
    offeredSlot.store (-1);
    currentSlot = fadingSlot = -1;
    offerMade.reset();

    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    channels = juce::jlimit (1, maxChannels, (int) spec.numChannels);
    blockCapacity = std::max (1, (int) spec.maximumBlockSize);
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));

    wetBuffer.setSize (channels, blockCapacity);
    highPassCopy.setSize (channels, blockCapacity);
    swellGains.assign ((size_t) blockCapacity, 0.0f);

    // Shared coefficient objects, later redesigned in place so the setters never allocate.
    for (auto* set : { &wetFilters, &fadingWetFilters })
    {
        set->lowPassCoefficients =
            juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, clampToBand (8000.0f, sampleRate));
        set->highPassCoefficients =
            juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, clampToBand (200.0f, sampleRate));
        set->lowPass.resize ((size_t) channels);
        set->highPass.resize ((size_t) channels);
        for (auto& f : set->lowPass)
            f.coefficients = set->lowPassCoefficients;
        for (auto& f : set->highPass)
            f.coefficients = set->highPassCoefficients;
    }
    wetFilterFade.prepare (sampleRate);
    designedLowPassHz = designedHighPassHz = -1.0f;

    kickDetector.prepare (sampleRate);
    kickDetector.setParameters (kickThresholdDb, kickDetectHz, kickLowCutHz);

    // Nothing processes yet, so the start impulse is built right here.
    decaySeconds = startDecaySeconds;
    requestedDecay.store (startDecaySeconds);
    slots[0].convolution = makeConvolution (startDecaySeconds);
    slots[0].decay = startDecaySeconds;
    slots[0].state.store (slotInUse);
    currentSlot = 0;

    prepared = true;
    reset();

    appliedLowPassHz = -1.0f;
    appliedHighPassHz = -1.0f;
    updateLowPass (8000.0f);
    updateHighPass (200.0f);

    updateSwellLength();

    worker = std::make_unique<ImpulseWorker> (*this, startDecaySeconds);
    worker->startThread();
}

float ReverseVerb::getInstalledDecay() const noexcept
{
    return currentSlot >= 0 ? slots[(size_t) currentSlot].decay : -1.0f;
}

int ReverseVerb::getConvolutionImpulseLength() const noexcept
{
    return currentSlot >= 0 ? slots[(size_t) currentSlot].convolution->getImpulseLength() : 0;
}

void ReverseVerb::clearWetPath() noexcept
{
    for (auto* set : { &wetFilters, &fadingWetFilters })
    {
        for (auto& f : set->lowPass)
            f.reset();
        for (auto& f : set->highPass)
            f.reset();
    }
    wetFilterFade.stop();
    wetFiltersRan = false;
    if (fadingSlot >= 0)
        retire (fadingSlot);
    fadingSlot = -1;
    if (currentSlot >= 0)
        slots[(size_t) currentSlot].convolution->reset();
}

void ReverseVerb::reset()
{
    clearWetPath();
    kickDetector.reset();
    ramp = 2.0f;
    sampleCounter = 0;
    lastTrigger = 0;
    hasTriggered = false;
    indicatorCountdown = 0;
    offlineHoldoff = 0;
    indicatorFlag.store (false, std::memory_order_relaxed);
    swellValue.store (2.0f, std::memory_order_relaxed);
}

void ReverseVerb::setCurve (float exponent) noexcept
{
    curve = std::isfinite (exponent) ? std::max (exponent, 0.05f) : 1.0f;
}

void ReverseVerb::setKickSettings (float thresholdDb, float detectFreqHz, float loCutHz) noexcept
{
    if (thresholdDb == kickThresholdDb && detectFreqHz == kickDetectHz && loCutHz == kickLowCutHz)
        return;

    kickThresholdDb = thresholdDb;
    kickDetectHz = detectFreqHz;
    kickLowCutHz = loCutHz;
    kickDetector.setParameters (thresholdDb, detectFreqHz, loCutHz);
}

void ReverseVerb::setTempo (float bpm) noexcept
{
    const float t = std::isfinite (bpm) ? std::max (bpm, 1.0f) : 120.0f;
    if (!approximatelyEqualValues (t, tempo))
    {
        tempo = t;
        updateSwellLength();
    }
}

void ReverseVerb::setLengthBeats (float beats) noexcept
{
    const float b = std::isfinite (beats) ? std::max (beats, 0.01f) : 1.0f;
    if (!approximatelyEqualValues (b, lengthBeats))
    {
        lengthBeats = b;
        updateSwellLength();
    }
}

void ReverseVerb::updateSwellLength() noexcept
{
    // Capped so a huge rate or length cannot overflow the 64-bit count.
    const double s = juce::jlimit (1.0, 1.0e12, 60.0 / tempo * lengthBeats * sampleRate);
    swellLengthSamples = (std::int64_t) s;
    rampIncrement = (float) (1.0 / s);
}

void ReverseVerb::setWet (float gain) noexcept
{
    wetGain = std::isfinite (gain) ? juce::jlimit (0.0f, 2.0f, gain) : 0.0f;
}

void ReverseVerb::setDecaySeconds (float seconds) noexcept
{
    const float t = std::isfinite (seconds) ? std::max (seconds, 0.05f) : startDecaySeconds;
    if (approximatelyEqualValues (t, decaySeconds))
        return;

    decaySeconds = t;
    requestedDecay.store (t, std::memory_order_release);
}

void ReverseVerb::retire (int slot) noexcept
{
    slots[(size_t) slot].state.store (slotRetired, std::memory_order_release);
}

void ReverseVerb::takeOfferedConvolution() noexcept
{
    const int offered = offeredSlot.exchange (-1, std::memory_order_acq_rel);
    if (offered >= 0)
        install (offered);
}

void ReverseVerb::install (int offered) noexcept
{
    // A fade still running drops its oldest convolution; the newest fades in from silence.
    if (fadingSlot >= 0)
        retire (fadingSlot);
    fadingSlot = currentSlot;
    currentSlot = offered;
    slots[(size_t) offered].state.store (slotInUse, std::memory_order_relaxed);
    fadePosition = 0;
}

// Offline: waits until the decay asked for runs. An offer of an earlier decay (built before the
// latest change reached the worker) is passed over, never faded to, so where each impulse starts
// depends on the audio and its automation alone. The worker builds the decay asked for next, as
// it differs from the one passed over, which was the last it built.
void ReverseVerb::awaitWantedConvolution() noexcept
{
    if (offlineHoldoff > 0 || getInstalledDecay() == decaySeconds || worker == nullptr)
        return;

    offlineHoldoff = std::max (1, (int) std::lround (offlineSpacingSeconds * sampleRate));
    worker->notify(); // out of its pause between builds
    const auto started = juce::Time::getMillisecondCounter();
    while (getInstalledDecay() != decaySeconds)
    {
        const int offered = offeredSlot.exchange (-1, std::memory_order_acq_rel);
        if (offered >= 0)
        {
            if (slots[(size_t) offered].decay == decaySeconds)
            {
                install (offered);
                return;
            }
            retire (offered);
            worker->notify();
            continue;
        }
        if (juce::Time::getMillisecondCounter() - started > offlineWaitLimitMs)
            return; // runs on with the impulse it has rather than hang the render
        offerMade.wait (offlineWaitStepMs);
    }
}

void ReverseVerb::convolve (int n, int numSamples) noexcept
{
    float* const* wet = wetBuffer.getArrayOfWritePointers();
    if (fadingSlot < 0)
    {
        slots[(size_t) currentSlot].convolution->process (wet, wet, n, numSamples);
        return;
    }

    float* const* fading = highPassCopy.getArrayOfWritePointers();
    slots[(size_t) fadingSlot].convolution->process (wet, fading, n, numSamples);
    slots[(size_t) currentSlot].convolution->process (wet, wet, n, numSamples);
    const int start = fadePosition;
    for (int ch = 0; ch < n; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float r = std::min (1.0f, (float) (start + i) / (float) fadeLength);
            wet[ch][i] = wet[ch][i] * r + fading[ch][i] * (1.0f - r);
        }
    fadePosition = start + numSamples;
    if (fadePosition >= fadeLength)
    {
        retire (fadingSlot);
        fadingSlot = -1;
    }
}

void ReverseVerb::setLowPassHz (float hz) noexcept
{
    if (!approximatelyEqualValues (hz, appliedLowPassHz))
        updateLowPass (hz);
}

void ReverseVerb::setHighPassHz (float hz) noexcept
{
    if (!approximatelyEqualValues (hz, appliedHighPassHz))
        updateHighPass (hz);
}

void ReverseVerb::updateLowPass (float hz) noexcept
{
    appliedLowPassHz = hz;
    takeUpWetFilterDesigns();
}

void ReverseVerb::updateHighPass (float hz) noexcept
{
    appliedHighPassHz = hz;
    takeUpWetFilterDesigns();
}

// Filters that ran fade out with the design they have while the new one starts from silence
// beside them; a change during a fade waits for its end (the next piece).
void ReverseVerb::takeUpWetFilterDesigns() noexcept
{
    if (wetFilters.lowPassCoefficients == nullptr || wetFilterFade.isRunning())
        return; // not prepared yet (prepare designs them), or a fade to end first
    if (appliedLowPassHz == designedLowPassHz && appliedHighPassHz == designedHighPassHz)
        return;

    if (wetFiltersRan)
    {
        std::swap (wetFilters, fadingWetFilters);
        for (auto& f : wetFilters.lowPass)
            f.reset();
        for (auto& f : wetFilters.highPass)
            f.reset();
        wetFilterFade.begin();
    }
    designWetFilters();
}

void ReverseVerb::designWetFilters() noexcept
{
    designedLowPassHz = appliedLowPassHz;
    designedHighPassHz = appliedHighPassHz;
    *wetFilters.lowPassCoefficients =
        juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (sampleRate, clampToBand (designedLowPassHz, sampleRate));
    *wetFilters.highPassCoefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (
        sampleRate, clampToBand (designedHighPassHz, sampleRate));
}

// Low band plus high band of the convolved signal; where the two overlap it doubles.
void ReverseVerb::filterWet (int n, int numSamples) noexcept
{
    wetFiltersRan = true;
    if (!wetFilterFade.isRunning())
    {
        for (int ch = 0; ch < n; ++ch)
        {
            float* wet = wetBuffer.getWritePointer (ch);
            float* high = highPassCopy.getWritePointer (ch);
            auto& lowPass = wetFilters.lowPass[(size_t) ch];
            auto& highPass = wetFilters.highPass[(size_t) ch];
            for (int i = 0; i < numSamples; ++i)
            {
                high[i] = highPass.processSample (wet[i]);
                wet[i] = lowPass.processSample (wet[i]) + high[i];
            }
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float share = wetFilterFade.nextShare();
        for (int ch = 0; ch < n; ++ch)
        {
            const float x = wetBuffer.getSample (ch, i);
            const float now =
                wetFilters.lowPass[(size_t) ch].processSample (x) + wetFilters.highPass[(size_t) ch].processSample (x);
            const float before = fadingWetFilters.lowPass[(size_t) ch].processSample (x)
                                 + fadingWetFilters.highPass[(size_t) ch].processSample (x);
            wetBuffer.setSample (ch, i, before + share * (now - before));
        }
    }
}

void ReverseVerb::processPiece (float* const* io, int n, int numSamples) noexcept
{
    const auto indicatorLength = (int) (sampleRate * 0.15);
    const float channelScale = 1.0f / (float) n;

    for (int i = 0; i < numSamples; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < n; ++ch)
            mono += io[ch][i];
        mono *= channelScale;

        // A hit while the swell still rises is ignored; one during the fall restarts it.
        const auto kick = kickDetector.processSample (mono);
        if (kick.risingEdge && (!hasTriggered || sampleCounter - lastTrigger > swellLengthSamples))
        {
            ramp = 0.0f;
            lastTrigger = sampleCounter;
            hasTriggered = true;
            indicatorCountdown = indicatorLength;
        }
        if (indicatorCountdown > 0)
            --indicatorCountdown;

        ramp = std::min (ramp + rampIncrement, 2.0f);
        const float e = ramp <= 1.0f ? ramp : juce::jlimit (0.0f, 1.0f, 2.0f - ramp);
        swellGains[(size_t) i] = std::pow (e, curve);
        ++sampleCounter;

        for (int ch = 0; ch < n; ++ch)
            wetBuffer.setSample (ch, i, io[ch][i]);
    }

    convolve (n, numSamples);

    takeUpWetFilterDesigns();
    filterWet (n, numSamples);

    for (int ch = 0; ch < n; ++ch)
    {
        const float* wet = wetBuffer.getReadPointer (ch);
        float* out = io[ch];
        if (solo)
            for (int i = 0; i < numSamples; ++i)
                out[i] = wet[i] * wetGain;
        else
            for (int i = 0; i < numSamples; ++i)
                out[i] += swellGains[(size_t) i] * wet[i] * wetGain;
    }

    // The convolution and the filters would hold a non-finite input for good.
    float probe = 0.0f;
    for (int ch = 0; ch < n; ++ch)
        probe += wetBuffer.getSample (ch, numSamples - 1);
    if (!std::isfinite (probe))
        clearWetPath();
}

void ReverseVerb::process (juce::AudioBuffer<float>& buffer)
{
    // Offline, an impulse changes only where the block waits for it, below.
    if (prepared && !nonRealtime)
        takeOfferedConvolution();

    if (!enabled)
    {
        indicatorFlag.store (false, std::memory_order_relaxed);
        swellValue.store (2.0f, std::memory_order_relaxed);
        return;
    }

    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (!prepared || n <= 0 || numSamples <= 0)
        return;

    if (nonRealtime)
        awaitWantedConvolution();

    // The work buffers hold one prepared block; a longer one runs in pieces of that size.
    const int capacity = wetBuffer.getNumSamples();
    for (int start = 0; start < numSamples; start += capacity)
    {
        float* piece[maxChannels] = {};
        for (int ch = 0; ch < n; ++ch)
            piece[ch] = buffer.getWritePointer (ch) + start;
        processPiece (piece, n, std::min (capacity, numSamples - start));
    }

    offlineHoldoff = std::max (0, offlineHoldoff - numSamples);
    indicatorFlag.store (indicatorCountdown > 0, std::memory_order_relaxed);
    swellValue.store (ramp, std::memory_order_relaxed);
}
