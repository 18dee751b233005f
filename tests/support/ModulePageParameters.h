#pragma once

namespace testing_support
{
// Every parameter the module pages (COMP, SWEEP, MAX, REVERSE) and the DE-ESSER and PUNCH FILTER
// panels bind or read.
inline constexpr const char* modulePageParameters[] = {
    "punchCompEnabled", "alphaThresh",       "alphaAttack",     "alphaRelease",       "alphaRatio",
    "sweepEnabled",     "phxFlOn",           "phxFlMix",        "phxFlBars",          "phxFlSweep",
    "phxPhOn",          "phxPhMix",          "phxPhBars",       "phxPhSweep",         "maxEnabled",
    "maxMatch",         "maxMode",           "maxMbMode",       "maxTarget",          "maxCeiling",
    "maxMaxDrive",      "maxMultiband",      "maxDirt",         "maxBand0",           "maxBand1",
    "maxBand2",         "maxBand3",          "maxBand4",        "revVerbEnabled",     "revVerbBpm",
    "revVerbLength",    "revVerbCurve",      "revVerbWetPct",   "revVerbDecaySec",    "revVerbLpfHz",
    "revVerbHpfHz",     "deesserEnabled",    "deesserFreqHz",   "deesserThresholdDb", "punchEnabled",
    "punchFilterType",  "punchDirectionUp",  "punchBaseFreqHz", "punchSweepOctaves",  "punchQ",
    "punchWetPct",      "punchThresholdDb",  "punchRatio",      "punchAttackMs",      "punchReleaseMs",
    "punchHoldMs",      "punchDetectFreqHz", "punchDetectHpHz",
};

// The switches of the modules whose meters the pages read.
inline constexpr const char* meteredModuleSwitches[] = { "punchCompEnabled", "maxEnabled", "revVerbEnabled" };
} // namespace testing_support
