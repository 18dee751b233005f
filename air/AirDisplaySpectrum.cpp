/*
 * Keeps the last 4096 samples of each channel in two rings. Every 2048 fed samples, if an update
 * is wanted, it windows their mean, transforms it, smooths each bin's magnitude and stores the
 * result as dB for the page. prepare must run first, and feed does nothing while the rings are
 * empty. updateWanted decides each update from the flag that getDb sets and from the on-demand
 * setting. updatesInARow counts consecutive updates and drops to 0 at one that is left out.
 */
#include "air/AirDisplaySpectrum.h"

#include "air/AirInput.h"
#include "dsp/Gain.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

AirDisplaySpectrum::AirDisplaySpectrum() noexcept
{
    for (auto& bin : displayDb)
        bin.store (floorDb, std::memory_order_relaxed);
}

void AirDisplaySpectrum::prepare()
{
    tables.build (fftSize);
    for (auto* v : { &leftRing, &rightRing, &workRe, &workIm })
        v->assign ((size_t) fftSize, 0.0f);
    magnitude.assign ((size_t) numBins, 0.0f);

    window.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        // Dividing by fftSize rather than fftSize - 1 gives the periodic form, so window[0] is
        // 0.42 - 0.5 + 0.08 = 0.
        const double x = twoPi * i / fftSize;
        window[(size_t) i] = (float) (0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2.0 * x));
    }

    for (auto& bin : displayDb)
        bin.store (floorDb);
    updatesInARow.store (0);

    reset();
}

void AirDisplaySpectrum::reset() noexcept
{
    writeIndex = 0;
    counter = 0;
}

void AirDisplaySpectrum::feed (const float* left, const float* right, int numSamples) noexcept
{
    if (leftRing.empty())
        return;

    // In runs up to the next update or the ring's end, so that the copies vectorise.
    for (int i = 0; i < numSamples;)
    {
        // Each run stops at the next update or the ring's wrap. For example, with counter 2000,
        // writeIndex 4000 and 512 samples left, run = min(512, 48, 96) = 48, and the update then
        // sees a full ring.
        const int run = std::min ({ numSamples - i, numBins - counter, fftSize - writeIndex });
        float* leftOut = leftRing.data() + writeIndex;
        float* rightOut = rightRing.data() + writeIndex;
        for (int k = 0; k < run; ++k)
        {
            leftOut[k] = airSafeSample (left[i + k]);
            rightOut[k] = airSafeSample (right[i + k]);
        }
        i += run;
        // The mask wraps because fftSize is a power of two: 4000 + 96 = 4096 becomes 0.
        writeIndex = (writeIndex + run) & (fftSize - 1);
        counter += run;
        if (counter == numBins)
        {
            counter = 0;
            if (updateWanted())
            {
                // After a pause the smoothing starts again from nothing: what it held is older input.
                if (updatesInARow.load (std::memory_order_relaxed) == 0)
                    std::fill (magnitude.begin(), magnitude.end(), 0.0f);
                update();
                const int soFar = updatesInARow.load (std::memory_order_relaxed);
                // The count saturates instead of overflowing. The release store pairs with the
                // acquire load in getUpdatesInARow, so a reader that sees the new count also sees
                // this update's bins.
                updatesInARow.store (soFar < std::numeric_limits<int>::max() ? soFar + 1 : soFar,
                                     std::memory_order_release);
            }
            else
            {
                updatesInARow.store (0, std::memory_order_relaxed);
            }
        }
    }
}

bool AirDisplaySpectrum::updateWanted() noexcept
{
    constexpr int heldUpdates = 24;
    // exchange clears the flag, so each read renews the 24-update hold once, even while updates
    // are not on demand.
    if (read.exchange (false, std::memory_order_relaxed))
        updatesToHold = heldUpdates;
    if (!updatesOnDemand)
        return true;
    if (updatesToHold <= 0)
        return false;
    --updatesToHold;
    return true;
}

void AirDisplaySpectrum::update() noexcept
{
    for (int k = 0; k < fftSize; ++k)
    {
        // After the wrap, writeIndex points at the oldest sample, so k = 0 takes the oldest and
        // the window lines up with time order.
        const auto j = (size_t) ((writeIndex + k) & (fftSize - 1));
        workRe[(size_t) k] = (rightRing[j] + leftRing[j]) * 0.5f * window[(size_t) k];
        workIm[(size_t) k] = 0.0f;
    }

    airFft (workRe.data(), workIm.data(), false, tables);

    for (int k = 0; k < numBins; ++k)
    {
        const double re = workRe[(size_t) k], im = workIm[(size_t) k];
        const double m = std::sqrt (re * re + im * im);
        auto& smoothed = magnitude[(size_t) k];
        // This is a one-pole average, with m divided by fftSize because the forward transform is
        // unscaled. From 0 with a steady m/fftSize of 1, the bin reads 0.28, then 0.4816 (1 -
        // 0.72^2).
        smoothed = (float) (0.72 * smoothed + 0.28 * m / fftSize);
        // The 1e-12 floor keeps gainToDb away from zero.
        displayDb[(size_t) k].store ((float) (gainToDb (std::max ((double) smoothed, 1.0e-12))),
                                     std::memory_order_relaxed);
    }
}
