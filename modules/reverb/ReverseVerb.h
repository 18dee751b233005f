#pragma once

#include "dsp/DesignFade.h"
#include "dsp/KickDetector.h"
#include "modules/reverb/PartitionedConvolution.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

// The REVERSE impulse: two channels of decaying noise from a fixed seed, t × rate × 1.5
// samples long, scaled to an RMS of 0.01.
juce::AudioBuffer<float> makeReverseVerbImpulse (float decaySeconds, double sampleRate);

// REVERSE: a reverb swell that a detected kick starts, rising over one swell length (set in
// beats at its own tempo) and falling over another, added to the dry signal.
//
// A new decay's impulse (up to millions of samples) and its convolution are built on a worker
// thread of the module, never on the audio thread, and always for the latest decay asked for;
// the audio thread takes the finished convolution without waiting or allocating and fades
// over to it, as the framework's convolution does when its loader has a new impulse. (That
// convolution itself is not used: on FFTW its real transforms allocate in every block.)
// In an offline render the audio thread instead waits for the impulse of the decay it asks for,
// so that a render sounds the same every time however fast the worker happens to be.
class ReverseVerb
{
public:
    static constexpr int maxChannels = 2; // the impulse's channels

    ReverseVerb();
    ~ReverseVerb();

    // Sizes the work buffers and filters, prepares the convolution and the detector, resets,
    // loads the 1.2 s impulse and designs the 8 kHz low-pass and 200 Hz high-pass, then
    // starts the impulse worker. Allocates; stops and restarts the worker.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears filters and the convolution, sets the swell idle and forgets the last trigger.
    void reset();

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setSolo (bool shouldBeSolo) noexcept { solo = shouldBeSolo; }
    void setCurve (float exponent) noexcept; // at least 0.05
    void setKickSettings (float thresholdDb, float detectFreqHz, float loCutHz) noexcept;
    void setTempo (float bpm) noexcept;         // at least 1
    void setLengthBeats (float beats) noexcept; // at least 0.01
    void setWet (float gain) noexcept;          // clamped to 0..2

    // At least 0.05 s. A changed value asks the worker for that decay's impulse; the
    // convolution keeps the previous one until the new one arrives.
    void setDecaySeconds (float seconds) noexcept;
    void setLowPassHz (float hz) noexcept;
    void setHighPassHz (float hz) noexcept;

    // The host's offline mode: the block waits for a changed decay's impulse (at most once per
    // tenth of a second of audio while the decay moves) instead of running on with the old one.
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime = isNonRealtime; }

    // Ask for the wet low-pass or high-pass at hz (clamped to 20..0.49 × rate) on every channel.
    // Filters that ran since the last reset fade over to the new design (see DesignFade);
    // otherwise it is designed in place.
    void updateLowPass (float hz) noexcept;
    void updateHighPass (float hz) noexcept;

    // When off the trigger indicator goes off, the swell reads idle and the block passes.
    void process (juce::AudioBuffer<float>& buffer);

    bool isEnabled() const noexcept { return enabled; }
    bool isSolo() const noexcept { return solo; }
    float getCurve() const noexcept { return curve; }
    float getTempo() const noexcept { return tempo; }
    float getLengthBeats() const noexcept { return lengthBeats; }
    float getWet() const noexcept { return wetGain; }
    float getDecaySeconds() const noexcept { return decaySeconds; }
    // The decay whose convolution the audio thread runs (the one it fades to).
    float getInstalledDecay() const noexcept;
    bool isImpulsePending() const noexcept { return decaySeconds != getInstalledDecay(); }
    // Whether a finished impulse waits for the audio thread to take it.
    bool isImpulseOffered() const noexcept { return offeredSlot.load (std::memory_order_acquire) >= 0; }
    // Length of the impulse the convolution is running; read on the thread that processes.
    int getConvolutionImpulseLength() const noexcept;
    std::int64_t getSwellLengthSamples() const noexcept { return swellLengthSamples; }
    float getSwellIncrement() const noexcept { return rampIncrement; }
    // Written at the end of each block; the page's timer reads them on the message thread.
    bool getTriggerFlag() const noexcept { return indicatorFlag.load (std::memory_order_relaxed); }
    float getSwellPhase() const noexcept { return swellValue.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getWorkCapacity() const noexcept { return wetBuffer.getNumSamples(); }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    class ImpulseWorker;

    // Convolutions between the worker and the audio thread. The worker builds into a free
    // slot and offers it; the audio thread takes the offer, runs it and retires the one it
    // faded out of; the worker frees retired slots. Each side changes a slot's state only
    // when it owns it, so neither ever waits for the other.
    enum SlotState
    {
        slotFree,
        slotOffered,
        slotInUse,
        slotRetired
    };
    struct ConvolutionSlot
    {
        std::unique_ptr<PartitionedConvolution> convolution;
        float decay = -1.0f;
        std::atomic<int> state{ slotFree };
    };
    static constexpr int numSlots = 4;

    void updateSwellLength() noexcept;
    void takeOfferedConvolution() noexcept;
    void install (int slot) noexcept;
    void awaitWantedConvolution() noexcept;
    void retire (int slot) noexcept;
    void clearWetPath() noexcept; // filters and convolution state, no fade
    void takeUpWetFilterDesigns() noexcept;
    void designWetFilters() noexcept;
    void filterWet (int n, int numSamples) noexcept;
    void convolve (int n, int numSamples) noexcept;
    void processPiece (float* const* io, int numChannels, int numSamples) noexcept;
    void stopWorker();
    std::unique_ptr<PartitionedConvolution> makeConvolution (float decay) const;

    double sampleRate = 44100.0;
    int channels = 2;
    int blockCapacity = 0;
    bool prepared = false;
    bool enabled = false;
    bool solo = false;
    float tempo = 120.0f;
    float lengthBeats = 1.0f;
    float curve = 1.0f;
    float wetGain = 0.6f;

    KickDetector kickDetector;
    float kickThresholdDb = -18.0f;
    float kickDetectHz = 100.0f;
    float kickLowCutHz = 20.0f;

    std::int64_t sampleCounter = 0;
    std::int64_t lastTrigger = 0;
    bool hasTriggered = false; // no trigger since the reset: the next hit always triggers
    float ramp = 2.0f;
    float rampIncrement = 0.001f;
    std::int64_t swellLengthSamples = 1;
    int indicatorCountdown = 0;
    std::atomic<bool> indicatorFlag{ false };
    std::atomic<float> swellValue{ 2.0f };

    std::vector<float> swellGains;
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> highPassCopy; // also the fading-out convolution's output
    // The wet low-pass and high-pass of every channel, each set sharing its coefficients, and
    // the set a design change fades out of.
    struct WetFilters
    {
        std::vector<Filter> lowPass, highPass;
        juce::dsp::IIR::Coefficients<float>::Ptr lowPassCoefficients, highPassCoefficients;
    };
    WetFilters wetFilters, fadingWetFilters;
    DesignFade wetFilterFade;
    bool wetFiltersRan = false;     // since the last reset
    float appliedLowPassHz = -1.0f; // asked for
    float appliedHighPassHz = -1.0f;
    float designedLowPassHz = -1.0f; // running
    float designedHighPassHz = -1.0f;

    float decaySeconds = -1.0f; // wanted, on the audio thread
    std::atomic<float> requestedDecay{ -1.0f };
    std::array<ConvolutionSlot, numSlots> slots;
    std::atomic<int> offeredSlot{ -1 };
    int currentSlot = -1, fadingSlot = -1; // audio thread
    int fadeLength = 1, fadePosition = 0;

    bool nonRealtime = false;
    int offlineHoldoff = 0;        // audio thread: samples before an offline render waits again
    juce::WaitableEvent offerMade; // signalled by the worker after each offer
    std::unique_ptr<ImpulseWorker> worker;
};
