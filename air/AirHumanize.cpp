#include "air/AirHumanize.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
AirHumanize::Coefficients bandCoefficients (double fs, double upperHz, double lowerHz)
{
    return { 1.0 - std::exp (-twoPi * upperHz / fs), 1.0 - std::exp (-twoPi * lowerHz / fs) };
}
} // namespace

void AirHumanize::prepare (double fs)
{
    sampleRate = fs;
    baseDelay = baseDelayFor (fs);
    offsetLimit = (double) (baseDelay - 4);

    std::int32_t size = 2;
    while (size < 4 * baseDelay)
        size <<= 1;
    mask = size - 1;
    leftRing.assign ((size_t) size, 0.0f);
    rightRing.assign ((size_t) size, 0.0f);

    leak = 1.0 / (1.5 * fs);
    coefficients[slowTape] = bandCoefficients (fs, 7.0, 3.0);
    coefficients[fastMicro] = bandCoefficients (fs, 400.0, 100.0);

    // The drift RMS is measured after the same two seconds of warm-up that a restart runs, so
    // the warmed-up generator is kept on the way. Both depend on the rate alone: a prepare at the
    // rate measured last (a host's every restart) keeps them rather than run 44 s of noise again.
    if (fs != measuredRate)
        measureDrift();
    measuredRate = fs;

    mode = slowTape;
    updatePitchScale();
    reset();
}

void AirHumanize::measureDrift()
{
    const double fs = sampleRate;
    const auto warmUpSteps = (std::int64_t) std::llround (2.0 * fs);
    const auto measureSteps = (std::int64_t) std::llround (20.0 * fs);
    for (int m : { (int) slowTape, (int) fastMicro })
    {
        NoiseState s;
        for (std::int64_t i = 0; i < warmUpSteps; ++i)
            stepNoise (s, coefficients[m]);
        warmedUp[m] = s;

        double sum = 0.0;
        for (std::int64_t i = 0; i < measureSteps; ++i)
        {
            const double drift = stepNoise (s, coefficients[m]);
            sum += drift * drift;
        }
        const double rms = measureSteps > 0 ? std::sqrt (sum / (double) measureSteps) : 0.0;
        driftRms[m] = (rms == 0.0 || std::isnan (rms)) ? 1.0 : rms;
    }
}

void AirHumanize::reset() noexcept
{
    std::fill (leftRing.begin(), leftRing.end(), 0.0f);
    std::fill (rightRing.begin(), rightRing.end(), 0.0f);
    writeIndex = 0;
    offset = 0.0;
    restartNoise();
}

void AirHumanize::restartNoise() noexcept { noise = warmedUp[(size_t) mode]; }

void AirHumanize::setSettings (double humanize, std::int32_t newMode) noexcept
{
    on = humanize > 0.0;
    amount = std::clamp (humanize, 0.0, 1.0);
    if ((newMode == slowTape || newMode == fastMicro) && newMode != mode)
    {
        mode = newMode;
        restartNoise();
    }
    updatePitchScale();
}

void AirHumanize::updatePitchScale() noexcept
{
    pitchScale = (std::pow (2.0, amount * 8.0 / 1200.0) - 1.0) / driftRms[(size_t) mode];
}
