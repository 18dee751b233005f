/*
 * Drives the spectral stage frame by frame. processSample (in the header) writes each input pair
 * into inRings and reads output from outRings. Every hop, processFrame windows the last N inputs
 * of both channels and transforms them with one complex FFT. Neutral measures the split spectra,
 * then analyse and repair change them, and the windowed inverse is overlap-added back into
 * outRings. prepare must run first, because configure and reset only clear buffers it sized for
 * the largest layout.
 */
#include "air/AirDeringer.h"

#include <algorithm>
#include <cmath>

namespace
{
template <typename Container>
void zero (Container& c) noexcept
{
    for (auto& v : c)
        std::fill (v.begin(), v.end(), 0.0f);
}
} // namespace

void AirDeringer::prepare (double fs)
{
    // A rate that is not finite or not positive falls back to 48 kHz before reaching the layout.
    sampleRate = (std::isfinite (fs) && fs > 0.0) ? fs : 48000.0;
    tables2048.build (2048);
    tables4096.build (4096);

    const auto largest = (std::size_t) DeringerLayout::maxFftSize;
    for (auto& ring : inRings)
        ring.assign (largest, 0.0f);
    // Twice the largest frame, as each frame adds N samples ahead of the read position.
    for (auto& ring : outRings)
        ring.assign (2 * largest, 0.0f);
    for (auto* spectra : { &spectrumRe, &spectrumIm })
        for (auto& s : *spectra)
            s.assign (largest, 0.0f);
    scratchRe.assign (largest, 0.0f);
    scratchIm.assign (largest, 0.0f);

    analysis.prepare();
    denoise.prepare();
    antiMetal.prepare();
    glue.prepare();
    neutral.prepare();
    contour.prepare();
    airRebuild.prepare();
    topFill.prepare (sampleRate);

    // Default settings and the 2048 / 4 layout until the first setSettings.
    settings = DeringerSettings{};
    midSide = false;
    counter = 0;
    hopCounter = 0;
    frameCount = 0;
    configure (2048, 4);
}

void AirDeringer::configure (std::int32_t fftSize, std::int32_t overlap) noexcept
{
    // counter keeps its value; with the rings cleared it only chooses where the next samples land.
    layout = makeDeringerLayout (sampleRate, fftSize, overlap);

    zero (inRings);
    zero (outRings);
    zero (spectrumRe);
    zero (spectrumIm);

    analysis.clearAll();
    denoise.reset();
    antiMetal.configure (layout);
    glue.reset();
    neutral.configure (layout);
    contour.reset();
    airRebuild.clear();
    topFill.configure (layout);
    randomA.restart();
    randomB.restart();
}

void AirDeringer::setSettings (const AirDeringerSettings& record) noexcept
{
    // HD picks N 4096 over 2048 and HQ overlap 8 over 4; configure runs only on a change, since it
    // clears all analysis state.
    const std::int32_t fftSize = frameSizeFor (record.hd), overlap = record.hq ? 8 : 4;
    if (fftSize != layout.fftSize || overlap != layout.overlap)
        configure (fftSize, overlap);

    if (record.ms != midSide)
    {
        midSide = record.ms;
        reset();
        // reset keeps the ring memory, so a new mode clears it here as well.
        analysis.clearRingMemory();
    }

    // Off, the glue noise's levels stand still; switched on again they rise from silence instead
    // of adding noise at the level of the music heard before it went off.
    const bool glueWasOn = DeringerGlue::isOn (settings);
    settings = mapDeringerSettings (record);
    if (DeringerGlue::isOn (settings) && !glueWasOn)
        glue.reset();
}

void AirDeringer::reset() noexcept
{
    zero (inRings);
    zero (outRings);
    // The frame grid restarts with the audio, so the same input after a reset meets the same
    // frames and gives the same output.
    hopCounter = 0;

    analysis.reset();
    denoise.reset();
    antiMetal.reset();
    glue.reset();
    neutral.reset();
    contour.reset();
    topFill.clearFigures();
    randomA.restart();
    randomB.restart();
}

BinSpan AirDeringer::extendedRange() const noexcept
{
    BinSpan e = ringRange;
    // Only spans that the analysis window fits around (guard bins either side) extend it.
    const BinSpan usable{ layout.guard + 1, layout.half - layout.guard - 2 };
    const auto include = [&e, usable] (std::int32_t first, std::int32_t last)
    {
        first = std::max (first, usable.first);
        last = std::min (last, usable.last);
        if (first > last)
            return;
        e.first = std::min (e.first, first);
        e.last = std::max (e.last, last);
    };
    if (settings.enabled && (settings.contour > 0.0 || settings.air > 0.0))
        include (layout.contourFit.first, layout.top.last);
    if (DeringerAntiMetal::isOn (settings))
        include (layout.metalCut.first, layout.metalCut.last);
    return e;
}

void AirDeringer::processFrame() noexcept
{
    const std::int32_t n = layout.fftSize;
    const auto& tables = n == 4096 ? tables4096 : tables2048;

    // The last N samples, windowed; channel 0 as the real part, channel 1 as the imaginary part.
    const auto mask = (std::uint64_t) (n - 1);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // counter is already past the newest sample, so i = 0 reads the oldest of the N and i = N
        // - 1 the newest; the mask needs N to be a power of two.
        const auto at = (std::size_t) ((counter - (std::uint64_t) n + (std::uint64_t) i) & mask);
        scratchRe[(size_t) i] = tables.window[(size_t) i] * inRings[0][at];
        scratchIm[(size_t) i] = tables.window[(size_t) i] * inRings[1][at];
    }
    // Channel 1 rides in the imaginary part, so one transform gives both spectra.
    airFft (scratchRe.data(), scratchIm.data(), false, tables);
    splitTwoRealSpectra (scratchRe.data(), scratchIm.data(), spectrumRe[0].data(), spectrumIm[0].data(),
                         spectrumRe[1].data(), spectrumIm[1].data(), n);

    ringRange = layout.ringRange (settings.low, settings.high);
    // A range of one bin or less is made empty, so analyse skips the cut and clears any standing
    // contour.
    if (ringRange.first >= ringRange.last)
        ringRange.last = ringRange.first - 1;

    DeringerFrame frame{ layout,
                         settings,
                         midSide,
                         ringRange,
                         extendedRange(),
                         frameCount,
                         { { spectrumRe[0].data(), spectrumIm[0].data() },
                           { spectrumRe[1].data(), spectrumIm[1].data() } } };

    // Neutral measures the spectrum before any stage has changed it.
    neutral.measure (frame);
    analyse (frame);
    repair (frame);

    // Every change was made to bins 1 .. N/2 - 1; their mirrors follow as conjugates.
    for (std::int32_t c = 0; c < 2; ++c)
    {
        float* re = spectrumRe[(size_t) c].data();
        float* im = spectrumIm[(size_t) c].data();
        // Bins 0 and N/2 stay as they are; the conjugate mirrors make each channel's inverse real
        // again.
        for (std::int32_t k = 1; k < layout.half; ++k)
        {
            re[n - k] = re[k];
            im[n - k] = -im[k];
        }
    }
    mergeTwoRealSpectra (spectrumRe[0].data(), spectrumIm[0].data(), spectrumRe[1].data(), spectrumIm[1].data(),
                         scratchRe.data(), scratchIm.data(), n);
    // The inverse is windowed again before overlap-add, so each sample meets the window twice;
    // outputScale in processSample scales the sum.
    airFft (scratchRe.data(), scratchIm.data(), true, tables);

    const auto outMask = (std::uint64_t) (2 * n - 1);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Sample i came from input counter - N + i and lands at counter + i, exactly N samples
        // later, where processSample reads it and zeroes the slot.
        const auto at = (std::size_t) ((counter + (std::uint64_t) i) & outMask);
        const double w = tables.window[(size_t) i];
        outRings[0][at] = (float) ((double) outRings[0][at] + w * scratchRe[(size_t) i]);
        outRings[1][at] = (float) ((double) outRings[1][at] + w * scratchIm[(size_t) i]);
    }

    ++frameCount;
    if (frameCount % layout.displayPeriod == 0)
        updateDisplay (frame);
}

void AirDeringer::analyse (DeringerFrame& frame) noexcept
{
    analysis.beginFrame();
    for (std::int32_t row = 0; row < frame.rows(); ++row)
    {
        if (frame.ring.isEmpty())
        {
            // Nothing to analyse: no cut, and no contour left standing.
            if (contour.maximum (row) > 0.0)
                contour.clearRow (row);
            continue;
        }

        analysis.analyseRow (row, frame);
        const float* level = analysis.level();
        const float* background = analysis.background (row);
        denoise.update (row, level, background, frame);
        antiMetal.detect (row, analysis, frame);
        contour.update (row, level, background, analysis.holdCounter (row), frame);
        // The cliff detector takes row 0's background only.
        if (row == 0)
            airRebuild.detectCliff (background, frame);
    }
}

void AirDeringer::repair (DeringerFrame& frame) noexcept
{
    // For given settings the phase draws come in a fixed order, so randomA and randomB advance
    // alike and a reset replays the same noise.
    const bool neutralActive = neutral.isActive();
    if (neutralActive && settings.resynth > 0.0)
        neutral.drawResynthPhases (frame, randomA);
    if (!midSide)
        analysis.drawFloorFillPhases (frame, randomA);

    const bool topFillActive = DeringerTopFill::isActive (frame);
    if (!topFillActive)
        topFill.clearFigures();
    else if (!midSide)
        topFill.drawPhases (frame, randomB);

    for (std::int32_t channel = 0; channel < 2; ++channel)
    {
        if (topFillActive)
            topFill.beginChannel();
        // The ring cut fills the top fill tally that balance reads for the same channel.
        analysis.applyRingCut (channel, frame, randomA, topFillActive ? topFill.tally() : nullptr);
        denoise.apply (channel, frame);
        contour.apply (channel, frame);
        if (topFillActive)
            topFill.balance (channel, frame, analysis.referenceFor (channel, frame), randomB);
        if (neutralActive)
            neutral.apply (channel, frame);
    }

    const bool glueOn = DeringerGlue::isOn (settings);
    // Anti-metal and glue run only after both channels went through the first loop; glue phases
    // are drawn once for both.
    if (antiMetal.isActive() || glueOn)
    {
        if (glueOn)
            glue.drawPhases (frame, randomA);
        for (std::int32_t channel = 0; channel < 2; ++channel)
        {
            if (antiMetal.isActive())
                antiMetal.apply (channel, frame);
            if (glueOn)
                glue.apply (channel, frame);
        }
    }

    // Air rebuild comes last, and only when its cliff detector is confident.
    if (DeringerAirRebuild::isOn (settings) && airRebuild.isConfident())
        airRebuild.rebuild (frame, analysis, randomA);
}

void AirDeringer::updateDisplay (const DeringerFrame& frame) noexcept
{
    float largestCut = 0.0f, strongestMemory = 0.0f;
    std::int32_t ringBin = -1;
    for (std::int32_t row = 0; row < frame.rows(); ++row)
    {
        const float* cut = analysis.spreadCut (row);
        const float* memory = analysis.ringMemory (row);
        for (std::int32_t k = frame.ring.first; k <= frame.ring.last; ++k)
        {
            largestCut = std::max (largestCut, cut[k]);
            // The first bin is taken even with zero memory, so ringBin is set whenever the range
            // has bins.
            if (ringBin < 0 || memory[k] > strongestMemory)
            {
                strongestMemory = memory[k];
                ringBin = k;
            }
        }
    }

    cutDb.store (settings.enabled ? largestCut : 0.0f, std::memory_order_relaxed);
    // A remembered ring above 0.5 shows as bin x binWidth Hz; an empty range leaves
    // strongestMemory at 0 and the readout at 0.
    ringHz.store (strongestMemory > 0.5f ? (float) (ringBin * layout.binWidth) : 0.0f, std::memory_order_relaxed);
    fillDb.store ((float) std::max (topFill.figure (0), topFill.figure (1)), std::memory_order_relaxed);
}
