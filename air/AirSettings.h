#pragma once

#include <cstdint>

// The de-ringer's part of the AIR settings (the airDr* parameters, percentages as fractions).
struct AirDeringerSettings
{
    bool on = false;
    double amount = 0.45;   // 0..1.5
    double threshold = 5.0; // dB
    double low = 5000.0;    // Hz
    double high = 20000.0;  // Hz
    double stationarity = 0.7;
    double maxCut = -6.0; // dB
    double contour = 0.0;
    double air = 0.0;
    double airWidth = 1.0;
    double denoise = 0.0;
    double cymbal = 0.0;
    double metal = 0.0;
    double glue = 0.0;
    double neutral = 0.0;
    double resynth = 0.0;
    double makeup = 0.0; // 0..2
    bool delta = false;
    bool ms = false;
    bool hd = false; // 4096-point frames (else 2048)
    bool hq = false;
};

// The AIR module's per-block settings, filled whole from the air* parameters before every
// process call (percentages as fractions). The defaults are the values before the first block.
struct AirSettings
{
    bool enabled = false;
    double cutFreq = 10000.0; // Hz
    double cutDepth = 0.0;    // dB, 0 or negative
    double cutQ = 8.0;
    bool cascade = false;
    bool adaptDepth = false;
    bool adaptQ = false;
    bool bandSolo = false;
    double monitor = 0.7; // 0..1.2
    double fill = 0.0;
    double boost = 1.0;     // 0.25..10
    double safeGap = 350.0; // Hz
    double gloss = 0.35;
    double transient = 0.3;
    double width = 0.35;
    double fillQ = 5.0;
    double exciter = 0.1;
    bool soloFill = false;
    bool highRepair = false;
    std::int32_t highRepairPreset = 0; // 0 Suno Safe, 1 Suno Strong, 2 Only Ultrasonic, 3 Custom
    double highRepairAmount = 0.5;
    double shelfFreq = 8000.0;   // Hz
    double shelfDepth = -1.0;    // dB
    double shimFreq = 16000.0;   // Hz
    double shimDepth = -2.5;     // dB
    double smoothFreq = 19500.0; // Hz
    bool removedSolo = false;
    AirDeringerSettings deringer;
    bool dxOn = false;
    double dxAmount = 0.45;
    double dxBreath = 0.45;
    double dxDensity = 0.4;
    double dxXover = 6000.0;  // Hz
    double dxMaxCut = -5.0;   // dB
    double dxRelease = 300.0; // ms
    double dxTransient = 0.0;
    double dxSideHf = 0.0;
    double dxExpand = 0.0;
    bool dxDelta = false;
    bool dxMs = false;
    double humanize = 0.0;
    std::int32_t humanizeMode = 0; // 0 slow (tape), 1 fast (micro)
};
