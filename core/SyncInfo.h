#pragma once

// The host transport as the tempo-synchronised modules see it; fields the host does not give
// keep their defaults.
struct SyncInfo
{
    bool isPlaying = false;
    bool hasPpqPosition = false;
    double ppqPosition = 0.0; // quarter notes
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};
