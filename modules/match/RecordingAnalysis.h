#pragma once

#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/LogFreqCurve.h"

#include <array>
#include <vector>

// What a LEARN capture or a song's analysis yields: the spectrum and its trend on the 480-point
// grid, the codec cliff and up to seven resonances ready to become RESO cuts.
struct RecordingAnalysis
{
    static constexpr int maxResonances = 7;

    bool valid = false;
    int resonanceCount = 0;
    double secondsLearned = 0.0; // filled in by LEARN, not by the analysis
    std::array<ResonanceCut, maxResonances> resonances{};
    LogFreqCurve spectrumDb;       // mean power per grid cell, dB
    LogFreqCurve trendDb;          // the spectrum's trend, settled under its peaks
    float topHz = 0.0f;            // codec cliff, 0 = none
    LogFreqCurve smoothSpectrumDb; // the spectrum prepared as a fine curve
};

// powerSum: 4097 bins (0 .. fs/2 in steps of fs/8192) summed over `frames` frames of 8192-point
// power spectra. Invalid and empty for no frames, fewer bins or an unusable sample rate.
RecordingAnalysis analyseRecordingSpectrum (const std::vector<double>& powerSum, int frames, double sampleRate);
