#include "bproc/BandEq21.h"

BandEq21::BandEq21()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
}

void BandEq21::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    const auto channels = (size_t) bandbank::channelCount (spec);

    filters.clear();
    filters.resize (channels);

    computeHfCorrection();
    hfStates.assign (channels, 0.0f);
    richStates.assign (channels, {});

    gains.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    updateNonlinearity();
}

void BandEq21::reset() noexcept
{
    for (auto& row : filters)
        bandbank::resetRow (row);

    std::fill (hfStates.begin(), hfStates.end(), 0.0f);
    clearBandStates();
}

void BandEq21::setGains (const bandbank::Values& gainsDb)
{
    bandbank::storeChanged (
        gains, gainsDb, [] (float g) { return g; }, [] (int) {});
    updateNonlinearity();
}

void BandEq21::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [] (int) {});
}

void BandEq21::setFrequencies (const bandbank::Values& frequenciesHz)
{
    bandbank::storeIfAnyDiffers (frequencies, frequenciesHz);
}

void BandEq21::setEqModel (int model)
{
    model = std::clamp (model, 0, 3);
    if (model == eqModel)
        return;

    eqModel = model;
    std::fill (hfStates.begin(), hfStates.end(), 0.0f);
    clearBandStates();
    updateNonlinearity();
}

void BandEq21::clearBandStates() noexcept
{
    for (auto& channel : richStates)
        channel.fill ({});
}

void BandEq21::updateNonlinearity() noexcept
{
    float gmax = 0.0f;
    bool anyGain = false;
    for (auto g : gains)
    {
        gmax = std::max (gmax, g);
        anyGain = anyGain || g != 0.0f;
    }

    float b = 0.00183f;
    if (gmax > 20.0f)
    {
        b = 0.00712f + (std::min (gmax, 30.0f) - 20.0f) * 0.00309f / 8.0f;
    }
    else if (gmax > 0.0f)
    {
        static constexpr float xs[] = { 0.0f, 3.0f, 6.0f, 12.0f, 20.0f };
        static constexpr float ys[] = { 0.00183f, 0.00183f, 0.00204f, 0.00403f, 0.00712f };
        for (int i = 1; i < 5; ++i)
        {
            if (gmax <= xs[i])
            {
                const float t = (gmax - xs[i - 1]) / (xs[i] - xs[i - 1]);
                b = ys[i - 1] + (ys[i] - ys[i - 1]) * t;
                break;
            }
        }
    }

    postCubic = -b;
    preCubic = anyGain ? -0.00587f : b - 0.00305f;
    clipLevel = 1.0f / std::sqrt (3.0f * b);
}

void BandEq21::computeHfCorrection() noexcept
{
    // A first-order shelf fitted through two points of a 44.3 kHz first-order low-pass, so the
    // top octave follows the analogue response instead of the bilinear cramping.
    const double fs = sampleRate;
    const double f1 = std::min (0.36 * fs, 16000.0);
    const double f2 = std::min (0.43 * fs, 19000.0);
    const double t1 = 1.0 / (1.0 + (f1 / 44300.0) * (f1 / 44300.0));
    const double t2 = 1.0 / (1.0 + (f2 / 44300.0) * (f2 / 44300.0));
    const double s1 = std::sin (juce::MathConstants<double>::pi * f1 / fs);
    const double s2 = std::sin (juce::MathConstants<double>::pi * f2 / fs);
    const double phi1 = s1 * s1;
    const double phi2 = s2 * s2;

    const double denom = phi1 * phi2 * (t1 - t2);
    const double alpha = (phi1 * (1.0 - t2) - (1.0 - t1) * phi2) / denom;
    const double beta = (t1 * phi1 * (1.0 - t2) - t2 * phi2 * (1.0 - t1)) / denom;

    double a = 0.0;
    if (std::abs (alpha) > 1.0e-12)
    {
        const double s = 4.0 / alpha - 2.0;
        a = (s - std::sqrt (std::max (0.0, s * s - 4.0))) / 2.0;
        if (std::abs (a) > 1.0)
            a = 1.0 / a;
    }

    const double v = 1.0 + a;
    const double w = std::sqrt (std::max (0.0, v * v * (1.0 - beta)));
    hf.k0 = (float) ((v + w) / 2.0);
    hf.k1 = (float) ((v - w) / 2.0);
    hf.pole = (float) a;
}
