#pragma once

#include "bproc/BandSet.h"
#include "dsp/BandGrid.h"

#include <array>

// Placing one band set, scaled by an amount, on the 21 bands of the fixed grid. Entries land on
// the band nearest their frequency (log scale) of the unshifted grid, whatever the band shifts do
// to the filters. Pure functions for the audio thread: no allocation, no locks.

using BandMap = std::array<float, numGridBands>;

// Haas delays asked for per band, weighted by the size of each Haas contribution (ms).
struct HaasDelayAccumulator
{
    BandMap leftSums{};
    BandMap rightSums{};
    BandMap weights{};
};

// Each map overwrites out: entries on one band add up (scaled by amount), except the width map,
// where the last entry on a band decides. The kinds that have a range are clamped to it per band.
void mapBandSetEqGain (const BandSet& set, float amount, BandMap& out) noexcept; // dB, unlimited
void mapBandSetEqQ (const BandSet& set, float amount, BandMap& out) noexcept;    // Q change, unlimited
void mapBandSetComp (const BandSet& set, float amount, BandMap& out) noexcept;   // dB, unlimited
void mapBandSetHaas (const BandSet& set, float amount, BandMap& out) noexcept;   // -1..1
void mapBandSetWide (const BandSet& set, float amount, BandMap& out) noexcept;   // width factor 0..3, 1 unchanged
void mapBandSetRev (const BandSet& set, float amount, BandMap& out) noexcept;    // 0..1
void mapBandSetTran (const BandSet& set, float amount, BandMap& out) noexcept;   // -1..1
void mapBandSetSat (const BandSet& set, float amount, BandMap& out) noexcept;    // 0..1
void mapBandSetFill (const BandSet& set, float amount, BandMap& out) noexcept;   // -1..1

// Adds the delays of the set's "haas" entries, each weighted by |amount x level|.
void mapBandSetHaasDelays (const BandSet& set, float amount, HaasDelayAccumulator& delays) noexcept;

// Adds one Haas contribution of the given signed level; a negative level mirrors its delays to
// the other side, and one below 0.000001 in size is ignored.
void accumulateHaasDelay (HaasDelayAccumulator& delays, int band, float level, float delayLMs, float delayRMs) noexcept;

// The weighted mean delay of a band, or 10 ms left / 20 ms right (mirrored when the band's final
// Haas amount is negative) when nothing asked for one.
float meanHaasDelayL (const HaasDelayAccumulator& delays, int band, float haas) noexcept;
float meanHaasDelayR (const HaasDelayAccumulator& delays, int band, float haas) noexcept;

// Per-band sums of what the tone macros add, in the units of the resolved targets; widths as
// changes of the factor (0 keeps the width).
struct BandContributions
{
    BandMap eqDb{};
    BandMap qChange{};
    BandMap compTargetDb{};
    BandMap haas{};
    BandMap wideChange{};
    BandMap rev{};
    BandMap tran{};
    BandMap sat{};
    BandMap fill{};
};

// Where placed band sets go; every output is added to, never cleared. The first five are always
// produced, the others only when given.
struct BandSetOutputs
{
    BandMap& eqDb;
    BandMap& compTargetDb;
    BandMap& haas;
    BandMap& wideChange; // width factor - 1
    BandMap& rev;
    BandMap* qChange = nullptr;
    BandMap* tran = nullptr;
    BandMap* sat = nullptr;
    BandMap* fill = nullptr;
    HaasDelayAccumulator* delays = nullptr;

    // Every output, into the totals and the delay accumulator.
    static BandSetOutputs all (BandContributions& totals, HaasDelayAccumulator& delays) noexcept
    {
        return { totals.eqDb,     totals.compTargetDb, totals.haas, totals.wideChange, totals.rev,
                 &totals.qChange, &totals.tran,        &totals.sat, &totals.fill,      &delays };
    }
};

// Places the set with the amount through the maps of the outputs given and adds the results (the
// width factor minus 1); the "haas" delays go into the accumulator when it is given.
void addPlacedBandSet (const BandSet& set, float amount, const BandSetOutputs& out) noexcept;
