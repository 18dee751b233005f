/*
 * Prepare derives the clean lookahead, the DIRT FIR length and the limiters from the sample rate
 * and sizes one delay for the largest latency any setting can ask for. Learned loudness values
 * cross threads through two atomic arrays: setPendingLearned fills the import side and raises
 * importPending, the next process adopts it, and exportLearned publishes the working values with
 * exportReady. getLearned reads the import side while an import waits, otherwise the export side.
 * reset keeps a valid measurement and marks a warm start instead of clearing it.
 */
#include "modules/Maximizer.h"

#include <cmath>

Maximizer::Maximizer()
{
    for (size_t i = 0; i < (size_t) numLearned; ++i)
    {
        exported[i].store (0.0f);
        imported[i].store (0.0f);
    }
    for (size_t b = 2; b < (size_t) numBands; ++b)
        bandLimiters[b].setSlowOnly (true);
}

// 1.5 ms rounded, at least 16: 72 at 48 kHz, 66 at 44.1 kHz, and 16 at 8 kHz, where 12 would fall
// below the floor; a non-finite rate also gives 16.
int Maximizer::cleanLookaheadFor (double rate) noexcept
{
    const double n = std::round (rate * 0.0015);
    return std::isfinite (n) ? std::max (16, (int) std::min (n, 1.0e6)) : 16;
}

// An odd length 2m + 1 with m = ceil(64 × rate / 48000): 129 at 48 kHz, 119 at 44.1 kHz, 257 at 96
// kHz.
int Maximizer::firLengthFor (double rate) noexcept
{
    const double m = std::ceil (64.0 * rate / 48000.0);
    return 2 * (std::isfinite (m) ? juce::jlimit (1, 1000000, (int) m) : 64) + 1;
}

void Maximizer::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;

    trimCrossovers.prepare ({ sampleRate, (juce::uint32) std::max (1, maxBlockSize), 2 });
    trimCrossovers.setCrossovers ({ 120.0f, 500.0f, 2000.0f, 7000.0f });

    cleanLookahead = cleanLookaheadFor (sampleRate);
    // Clean delay is lookahead + 4 and the ring one sample longer: 76 and 77 at 48 kHz.
    cleanDelay = cleanLookahead + 4;
    cleanRingSize = cleanLookahead + 5;

    limiter.prepare (sampleRate);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        bandLimiters[b].prepare (sampleRate);
        // The same split as the constructor: bands 0 and 1 full, bands 2 to 4 slow-only.
        bandLimiters[b].setSlowOnly (b >= 2);
    }

    firLength = firLengthFor (sampleRate);

    // Every latency term at its largest at once, so any later mix of DIRT, mode and multiband fits
    // without reallocation.
    const int largest =
        firLength / 2 + 20 + std::max (getLimiterLookahead(), getOwnLookahead()) + getBandLimiterLookahead();
    latencyDelay.prepare (2, largest);

    reset();
}

void Maximizer::reset()
{
    trimCrossovers.reset();
    limiter.reset();
    for (auto& l : bandLimiters)
        l.reset();
    latencyDelay.reset();

    // A valid measurement survives a reset as a warm start; otherwise all loudness state returns
    // to 0.
    if (measurementValid)
    {
        warmStart = true;
    }
    else
    {
        warmStart = false;
        inputLufs = output3Lufs = output8Lufs = 0.0f;
        driveDb = trimDb = matchDb = 0.0f;
    }

    meterDriveDb = 0.0f;
    meterLimitDb = 0.0f;
    meterLufs = -70.0f;
    meterPeakDbtp = -70.0f;
    meterBandTrimDb.fill (0.0f);
}

int Maximizer::getCurrentLatency() const noexcept
{
    // For example at 48 kHz with DIRT on, CLEAN mode and multiband PUNCH above 0: 64 + 20 + 76
    // plus the band limiters' lookahead.
    return (settings.dirtOn ? firLength / 2 + 20 : 0) + (settings.punch ? getLimiterLookahead() : getOwnLookahead())
           + (settings.multibandPunch && settings.multiband > 0.0f ? getBandLimiterLookahead() : 0);
}

Maximizer::Learned Maximizer::getLearned() const noexcept
{
    Learned values{};
    // Read once, so all six values come from the same array.
    const bool pending = importPending.load();
    for (size_t i = 0; i < (size_t) numLearned; ++i)
        values[i] = pending ? imported[i].load() : exported[i].load();
    return values;
}

bool Maximizer::hasLearned() const noexcept { return importPending.load() || exportReady.load(); }

void Maximizer::setPendingLearned (const Learned& values) noexcept
{
    for (size_t i = 0; i < (size_t) numLearned; ++i)
        imported[i].exchange (std::isfinite (values[i]) ? values[i] : 0.0f);
    importPending.exchange (true);
}

void Maximizer::adoptPendingLearned() noexcept
{
    if (!importPending.load())
        return;

    inputLufs = imported[0].load();
    output3Lufs = imported[1].load();
    output8Lufs = imported[2].load();
    driveDb = imported[3].load();
    trimDb = imported[4].load();
    matchDb = imported[5].load();
    measurementValid = true;
    // Since measurementValid is already true, this reset keeps the adopted values and sets
    // warmStart.
    reset();

    // The measurement is valid from here on, so the values are exported at once rather than at
    // the end of the next enabled block; the flag is cleared only then, so hasLearned() never
    // reads false in between.
    exportLearned();
    importPending.store (false);
}

void Maximizer::exportLearned() noexcept
{
    const Learned values{ inputLufs, output3Lufs, output8Lufs, driveDb, trimDb, matchDb };
    for (size_t i = 0; i < (size_t) numLearned; ++i)
        exported[i].exchange (values[i]);
    exportReady.exchange (true);
}

void Maximizer::process (juce::AudioBuffer<float>& buffer)
{
    // Runs before the enabled check, so a restore is adopted even while the stage is off.
    adoptPendingLearned();

    const int numChannels = std::min (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (!settings.enabled || numChannels <= 0 || numSamples <= 0)
        return;

    // Drive, trim, limiter and DIRT join here with the maximizer's signal path; until then
    // the block carries exactly their latency.
    latencyDelay.setDelay (getCurrentLatency());
    latencyDelay.process (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    // Without a valid measurement nothing is exported and exportReady keeps its last value.
    if (measurementValid)
        exportLearned();
}
