#pragma once

// Per-block settings of the NY parallel compressor. Its defaults are also the defaults of
// the ny* parameters, so the layout reads them from here.
struct NyCompSettings
{
    bool enabled = false;
    float thresholdDb = -30.0f;
    float ratio = 8.0f;
    float attackMs = 2.0f;
    float releaseMs = 120.0f;
    float targetGrDb = 10.0f;
    float mixDb = -12.0f;
    float lowCutHz = 60.0f;
    float airDb = 2.0f;
};
