#pragma once

#include "modules/dynamics/Crusher.h"

// What the CRUSH page draws, from the module's own band record: the FET stage's transfer and the
// whole stage's response to a quiet signal at 48 kHz (the saturators act as their mean slope).

// The band's saturator (0 HIMID, 1 HIGH) at input u, before the output gain.
double crushFetShape (int band, double u) noexcept;

// The stage's level in dB at a frequency; the enabled and solo switches do not enter, a band
// that is off leaves the response flat.
double crushStageResponseDb (const CrushSettings&, double frequencyHz) noexcept;
