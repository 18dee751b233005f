/*
 * Turns a band set into per-band arrays on the fixed grid. Each entry goes to the grid band
 * nearest its frequency and is scaled by the amount, then summed or, for width, written over.
 * addPlacedBandSet runs every requested kind through one scratch map and adds the result, minus
 * the kind's neutral value, into the caller's totals, so band sets placed one after another
 * accumulate. Haas delays take a separate path: weighted delay sums build up in an accumulator,
 * and meanHaasDelayL/R divide them by the summed weights.
 */
#include "bproc/BandSetPlacement.h"

#include "dsp/BandGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Below this a Haas contribution or a weight counts as none.
constexpr float negligibleHaas = 0.000001f;

size_t bandOf (float frequencyHz) noexcept { return (size_t) nearestBandIndex (frequencyHz); }

template <typename Entry, typename Value>
void sumOnBands (const std::vector<Entry>& entries, float amount, BandMap& out, Value&& value) noexcept
{
    // Clearing first makes each map overwrite out rather than add to it. Entries on one band add
    // up: amount 0.5 with gains 2 and 4 dB on the same band gives 3 dB.
    out.fill (0.0f);
    for (const auto& e : entries)
        out[bandOf (e.freq)] += amount * value (e);
}

void clampBands (BandMap& map, float low, float high) noexcept
{
    for (auto& v : map)
        v = std::clamp (v, low, high);
}

float entryValue (const BandSetValueEntry& e) noexcept { return e.value; }

// A summed kind with a range: sum, then clamp.
void mapLevels (const std::vector<BandSetValueEntry>& entries, float amount, BandMap& out, float low,
                float high) noexcept
{
    sumOnBands (entries, amount, out, entryValue);
    // The clamp applies to the band's total, not to each entry: two reverb levels of 0.7 at amount
    // 1 sum to 1.4 and are clamped to 1.
    clampBands (out, low, high);
}
} // namespace

void mapBandSetEqGain (const BandSet& set, float amount, BandMap& out) noexcept
{
    sumOnBands (set.eq, amount, out, [] (const BandSetEqEntry& e) { return e.gain; });
}

void mapBandSetEqQ (const BandSet& set, float amount, BandMap& out) noexcept
{
    sumOnBands (set.eq, amount, out, [] (const BandSetEqEntry& e) { return e.q; });
}

void mapBandSetComp (const BandSet& set, float amount, BandMap& out) noexcept
{
    sumOnBands (set.comp, amount, out, entryValue);
}

void mapBandSetHaas (const BandSet& set, float amount, BandMap& out) noexcept
{
    sumOnBands (set.haas, amount, out, [] (const BandSetHaasEntry& e) { return e.level; });
    clampBands (out, -1.0f, 1.0f);
}

void mapBandSetWide (const BandSet& set, float amount, BandMap& out) noexcept
{
    // Untouched bands hold 1, the unchanged width. An entry assigns rather than adds, so a later
    // entry on the same band replaces an earlier one; amount 0.5 with spread 4 gives 3, the top of
    // the range.
    out.fill (1.0f);
    for (const auto& e : set.wide)
        out[bandOf (e.freq)] = 1.0f + amount * e.value;
    clampBands (out, 0.0f, 3.0f);
}

void mapBandSetRev (const BandSet& set, float amount, BandMap& out) noexcept
{
    mapLevels (set.rev, amount, out, 0.0f, 1.0f);
}

void mapBandSetTran (const BandSet& set, float amount, BandMap& out) noexcept
{
    mapLevels (set.tran, amount, out, -1.0f, 1.0f);
}

void mapBandSetSat (const BandSet& set, float amount, BandMap& out) noexcept
{
    mapLevels (set.sat, amount, out, 0.0f, 1.0f);
}

void mapBandSetFill (const BandSet& set, float amount, BandMap& out) noexcept
{
    mapLevels (set.fill, amount, out, -1.0f, 1.0f);
}

void mapBandSetHaasDelays (const BandSet& set, float amount, HaasDelayAccumulator& delays) noexcept
{
    for (const auto& e : set.haas)
        accumulateHaasDelay (delays, (int) bandOf (e.freq), amount * e.level, e.delayL, e.delayR);
}

void accumulateHaasDelay (HaasDelayAccumulator& delays, int band, float level, float delayLMs, float delayRMs) noexcept
{
    const float weight = std::abs (level);
    // The negated test also drops a NaN level.
    if (!(weight >= negligibleHaas) || band < 0 || band >= numGridBands)
        return;

    const auto b = (size_t) band;
    // A negative level swaps the sides. For level -0.5 with delays 10/20 ms, left gains 20 x 0.5 =
    // 10, right gains 10 x 0.5 = 5, and the weight gains 0.5, so the means become 20 ms left and
    // 10 ms right.
    const bool mirrored = level < 0.0f;
    delays.leftSums[b] += (mirrored ? delayRMs : delayLMs) * weight;
    delays.rightSums[b] += (mirrored ? delayLMs : delayRMs) * weight;
    delays.weights[b] += weight;
}

float meanHaasDelayL (const HaasDelayAccumulator& delays, int band, float haas) noexcept
{
    // An out-of-range band is clamped, so it reads the nearest edge band.
    const auto b = (size_t) std::clamp (band, 0, numGridBands - 1);
    if (delays.weights[b] > negligibleHaas)
        return delays.leftSums[b] / delays.weights[b];
    // With no weight, the defaults swap when haas is negative, the same mirroring
    // accumulateHaasDelay applies.
    return haas < 0.0f ? 20.0f : 10.0f;
}

float meanHaasDelayR (const HaasDelayAccumulator& delays, int band, float haas) noexcept
{
    const auto b = (size_t) std::clamp (band, 0, numGridBands - 1);
    if (delays.weights[b] > negligibleHaas)
        return delays.rightSums[b] / delays.weights[b];
    return haas < 0.0f ? 10.0f : 20.0f;
}

void addPlacedBandSet (const BandSet& set, float amount, const BandSetOutputs& out) noexcept
{
    using MapFn = void (*) (const BandSet&, float, BandMap&) noexcept;
    struct Kind
    {
        MapFn map;
        BandMap* total;
        float neutral; // what the map holds on a band no entry touched
    };
    // Only the four optional outputs can be null; the first five come from references. Subtracting
    // the neutral value turns a width factor of 1.4 into a change of 0.4, and untouched bands add
    // 0.
    const Kind kinds[] = { { mapBandSetEqGain, &out.eqDb, 0.0f }, { mapBandSetComp, &out.compTargetDb, 0.0f },
                           { mapBandSetHaas, &out.haas, 0.0f },   { mapBandSetWide, &out.wideChange, 1.0f },
                           { mapBandSetRev, &out.rev, 0.0f },     { mapBandSetEqQ, out.qChange, 0.0f },
                           { mapBandSetTran, out.tran, 0.0f },    { mapBandSetSat, out.sat, 0.0f },
                           { mapBandSetFill, out.fill, 0.0f } };

    // A single scratch map is reused for every kind. Each map function fills all bands before
    // writing entries, so nothing from the previous kind carries over.
    BandMap map;
    for (const auto& kind : kinds)
    {
        if (kind.total == nullptr)
            continue;
        kind.map (set, amount, map);
        for (size_t b = 0; b < map.size(); ++b)
            (*kind.total)[b] += map[b] - kind.neutral;
    }

    if (out.delays != nullptr)
        mapBandSetHaasDelays (set, amount, *out.delays);
}
