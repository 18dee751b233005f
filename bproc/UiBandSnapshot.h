#pragma once

#include "dsp/BandGrid.h"

#include <array>

// What the band processor did in the last block, per band (index = band 0..20), copied whole
// under the processor's snapshot lock for the editor, the band-processor window, preset saving
// and the recipe export.
struct UiBandSnapshot
{
    using Bands = std::array<float, numGridBands>;

    Bands eqDb{};         // resolved EQ gain, dB
    Bands compGainDb{};   // band compressor's current gain, dB
    Bands compTargetDb{}; // resolved compression target, dB
    Bands haas{};         // resolved Haas level, -1..1
    Bands haasDelayLMs{}; // left Haas delay, ms
    Bands haasDelayRMs{}; // right Haas delay, ms
    Bands wideDelta{};    // width factor - 1, -1..2
    Bands rev{};          // reverb send, 0..1
    Bands tran{};         // transient amount, -1..1
    Bands sat{};          // saturation amount, 0..1
    Bands fill{};         // fill amount, -1..1
};
