/*
 * Accumulates LEARN's spectra on the audio thread. process mixes each block into a mono frame and
 * a side frame. Whenever 8192 samples are held, analyseFrame windows both, transforms them
 * together and adds each bin's power to the sums, and the newer half stays for the next frame.
 * start and prepare both go through restart, which empties the sums before it publishes the new
 * state.
 */
#include "modules/learn/LearnCapture.h"

#include "dsp/Windows.h"

#include <algorithm>
#include <cmath>

void LearnCapture::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const auto hann = periodicHann (frameSize);
    window.assign (hann.begin(), hann.end());

    monoCapture.assign ((size_t) frameSize, 0.0f);
    sideCapture.assign ((size_t) frameSize, 0.0f);
    frameTime.assign ((size_t) frameSize, {});
    frameSpectrum.assign ((size_t) frameSize, {});
    monoPowerSum.resize ((size_t) spectrumBins);
    sidePowerSum.resize ((size_t) spectrumBins);
    restart (LearnState::idle);
}

void LearnCapture::restart (LearnState newState) noexcept
{
    std::fill (monoPowerSum.begin(), monoPowerSum.end(), 0.0);
    std::fill (sidePowerSum.begin(), sidePowerSum.end(), 0.0);
    fillPosition = 0;
    framesCounted.store (0);
    stopRequested.store (false);
    // Published last with release, so a thread that acquires the new state also sees the zeroed
    // sums and count.
    state.store (newState, std::memory_order_release);
}

bool LearnCapture::start() noexcept
{
    // From Idle or Stopped a new capture begins, but start never restarts a running one, and its
    // sums survive.
    if (state.load (std::memory_order_acquire) == LearnState::learning)
        return false;

    restart (LearnState::learning);
    return true;
}

void LearnCapture::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // The request is consumed even when not learning, so a stale request cannot stop a later
    // capture.
    if (stopRequested.exchange (false) && state.load (std::memory_order_acquire) == LearnState::learning)
        state.store (LearnState::stopped, std::memory_order_release);

    if (state.load (std::memory_order_acquire) != LearnState::learning || numChannels <= 0 || monoCapture.empty())
        return;

    const float channelScale = 1.0f / (float) numChannels;
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        monoCapture[(size_t) fillPosition] = sum * channelScale;
        // Stereo gives mono (L+R)/2 and side (L-R)/2. A single channel gives side 0, which
        // analyseFrame then leaves out of the side sums.
        sideCapture[(size_t) fillPosition] = numChannels >= 2 ? (channels[0][i] - channels[1][i]) * 0.5f : 0.0f;

        if (++fillPosition < frameSize)
            continue;

        analyseFrame();
        std::copy (monoCapture.begin() + hopSize, monoCapture.end(), monoCapture.begin());
        std::copy (sideCapture.begin() + hopSize, sideCapture.end(), sideCapture.begin());
        // 50% overlap: the newest 4096 samples become the next frame's first half, so each further
        // frame needs 4096 new samples.
        fillPosition = hopSize;

        // At 44.1 kHz, 323 counted frames reach 30 s (323 x 4096 / 44100 = 30.0).
        if (getSecondsCounted() >= maxSeconds)
        {
            state.store (LearnState::stopped, std::memory_order_release);
            return;
        }
    }
}

void LearnCapture::analyseFrame() noexcept
{
    double energy = 0.0;
    for (const float x : monoCapture)
        energy += (double) x * x;
    // Silence neither counts toward the 30 s nor adds to the sums.
    if (std::sqrt (energy / frameSize) < silenceRms)
        return;

    for (size_t i = 0; i < (size_t) frameSize; ++i)
        frameTime[i] = { monoCapture[i] * window[i], sideCapture[i] * window[i] };
    fft.perform (frameTime.data(), frameSpectrum.data(), false);

    // A silent side (mono input) adds exactly nothing, not the transform's rounding of the mono.
    const bool sideSilent = std::all_of (sideCapture.begin(), sideCapture.end(), [] (float x) { return x == 0.0f; });

    // Z = M + jS of two real frames: M(k) = (Z(k) + Z*(N-k)) / 2, S(k) = (Z(k) - Z*(N-k)) / 2j.
    for (int k = 0; k < spectrumBins; ++k)
    {
        const std::complex<double> z (frameSpectrum[(size_t) k]);
        // k = 0 and k = 4096 are their own mirrors, and (N - k) % N keeps k = 0 on index 0 instead
        // of 8192.
        const auto mirrored = std::conj (std::complex<double> (frameSpectrum[(size_t) ((frameSize - k) % frameSize)]));
        monoPowerSum[(size_t) k] += std::norm (z + mirrored) * 0.25;
        if (!sideSilent)
            sidePowerSum[(size_t) k] += std::norm (z - mirrored) * 0.25;
    }
    framesCounted.fetch_add (1);
}
