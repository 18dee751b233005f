#pragma once

#include "air/AirSettings.h"
#include "core/BlockParameters.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MsBalance.h"
#include "modules/dynamics/MultiSettings.h"
#include "modules/dynamics/NyCompSettings.h"
#include "modules/dynamics/PunchComp.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"

// The per-block settings records of the chain modules and the maximizer, each built from its
// defaults and then filled from the current raw parameter values. Pure functions of the
// parameters, so the mapping can be checked without running audio.

// The block's kick-detector settings, read once and shared by the input detector, REVERSE and M/S.
struct KickSettings
{
    float thresholdDb = -18.0f;
    float detectFreqHz = 100.0f;
    float loCutHz = 20.0f;
};

KickSettings readKickSettings (const BlockParameters&) noexcept;
GlueSettings makeGlueSettings (const BlockParameters&) noexcept;
PunchCompSettings makePunchCompSettings (const BlockParameters&) noexcept;
MsBalanceSettings makeMsBalanceSettings (const BlockParameters&, const KickSettings&) noexcept;
MultiSettings makeMultiSettings (const BlockParameters&) noexcept;
NyCompSettings makeNyCompSettings (const BlockParameters&) noexcept;
GlueReverbSettings makeGlueReverbSettings (const BlockParameters&) noexcept;
SweepSettings makeSweepSettings (const BlockParameters&) noexcept;
CrushSettings makeCrushSettings (const BlockParameters&) noexcept;
TransSettings makeTransSettings (const BlockParameters&) noexcept;
AirSettings makeAirSettings (const BlockParameters&) noexcept;
MaximizerSettings makeMaximizerSettings (const BlockParameters&) noexcept;
