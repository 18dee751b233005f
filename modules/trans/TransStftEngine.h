#pragma once

#include "dsp/FftwPlans.h"
#include "modules/trans/TransBandBank.h"

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>
#include <vector>

// Per-block settings of TRANS.
struct TransSettings
{
    bool enabled = false;
    float compressionUp = 2.0f; // scCompUp, upward ratio 1..64
    float transient = 75.0f;    // scTransient × 0.5 + 50, so 50..100
};

// TRANS: a short-time envelope transient shaper that applies one gain curve to all channels
// (up to 8), aligned with the audio through its look-ahead delay.
//
// Every hop the envelope of the coming samples is summed over the band bank, from one
// forward transform of the analysis frame and one short inverse transform per band; the
// upward curve and the transient boost turn it into the gain for the next hop.
class TransStftEngine
{
public:
    static constexpr int maxChannels = 8;

    // The frame and band transforms run on FFTW with aligned buffers. A plain transform can
    // stand in for it, to check and time the FFTW path against: in place and unscaled. The
    // engine's prepare calls prepare (n) for every size it will ask for (it may allocate);
    // perform must not allocate.
    struct ReferenceTransform
    {
        virtual ~ReferenceTransform() = default;
        virtual void prepare (int size) = 0;
        virtual void perform (std::complex<float>* data, int size, bool inverse) noexcept = 0;
    };

    TransStftEngine();
    ~TransStftEngine();

    // Runs the transforms on the given reference instead of FFTW (nullptr: FFTW again); takes
    // effect at the next prepare.
    void setReferenceTransform (std::shared_ptr<ReferenceTransform> t) noexcept { reference = std::move (t); }

    // Sizes follow the rate: k = 1 up to 50 kHz, 2 up to 100 kHz, else 4. Builds the band bank
    // (kept when prepare comes again at the same rate), sizes the rings, lines and work
    // buffers, then resets. Allocates.
    void prepare (double sampleRate, int numChannels);

    // Silent lines, gain 1 until the first hop completes.
    void reset();

    void setSettings (const TransSettings& newSettings) noexcept { settings = newSettings; }
    const TransSettings& getSettings() const noexcept { return settings; }

    // Returns at once when off; otherwise processes in place, delayed by getLatencySamples().
    void process (juce::AudioBuffer<float>& buffer);

    // Hop plus kernel half-length: what the engine delays the audio by while enabled.
    int getLatencySamples() const noexcept { return hopSize + kernelHalf; }
    int getFftSize() const noexcept { return fftSize; }
    int getKernelHalf() const noexcept { return kernelHalf; }
    int getHopSize() const noexcept { return hopSize; }
    int getSizeFactor() const noexcept { return sizeFactor; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    int getNumBands() const noexcept { return (int) bands.size(); }
    const std::vector<TransBand>& getBands() const noexcept { return bands; }

    // The gain of each sample of the current hop.
    const std::vector<float>& getGainCurve() const noexcept { return gainCurve; }

    // Largest COMP UP lift and TRANSIENT boost (dB) since the panel last exchanged them with 0.
    std::atomic<float> liftMeterDb{ 0.0f };
    std::atomic<float> boostMeterDb{ 0.0f };

    static int sizeFactorFor (double sampleRate) noexcept;

    // The upward lift in dB for an upward amount u in dB (the curve's 48 entries).
    static float upwardCurve (float u) noexcept;

    // The transient shape for TRANSIENT e in 0..1: slope, largest boost (dB), threshold (dB).
    struct TransientShape
    {
        float slope, maxBoostDb, thresholdDb;
    };
    static TransientShape transientShape (float e) noexcept;

private:
    void computeGainCurve() noexcept;
    void sumBandEnvelopes() noexcept;
    void accumulateBand (const std::complex<float>* z, int bandSize) noexcept;

    TransSettings settings;
    std::shared_ptr<ReferenceTransform> reference;
    double sampleRate = 48000.0;
    int channels = 2;
    int fftSize = 8192;
    int kernelHalf = 2048;
    int hopSize = 1024;
    int sizeFactor = 2;

    std::vector<TransBand> bands;
    double bandsRate = 0.0;
    std::shared_ptr<ReferenceTransform> preparedReference; // the one the last prepare set up
    int largestBandSize = 0;

    // Per distinct band size (index = log2 K), and the frame's own (real input).
    std::vector<fftwf_plan_s*> bandPlans;
    fftwf_plan_s* framePlan = nullptr;

    std::vector<float> analysisRing;
    int ringWrite = 0;
    std::vector<float> delayLines; // lines × (H + Kh)
    int lineChannels = 0;
    int lineIndex = 0;
    std::vector<float> gainCurve;
    int curveIndex = 0;
    int hopCounter = 0;
    std::vector<float> envelopeSum;
    std::vector<float> magnitudes;
    double slowEnvelope = 0.0;
    double riseCoeff = 0.0, fallCoeff = 0.0;

    std::vector<std::complex<float>> frameComplex;    // the reference's frame and spectrum, in place
    AlignedBuffer<float> frameReal;                   // the frame in time order
    AlignedBuffer<std::complex<float>> frameSpectrum; // its bins 0..N/2
    AlignedBuffer<std::complex<float>> bandIn, bandOut;
};
