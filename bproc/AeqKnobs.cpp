/*
 * Turns Analog EQ knob positions into per-band contributions. applyAeqKnobs picks each turned
 * knob's +6 or -6 step and passes it either to addPlacedBandSet or to applyShiftedAeqKnob. The
 * shifted path sends every entry through placeMoved, which snaps it to a grid band, scales it by
 * the shift factor and splits it between two neighbouring grid bands. forEachShare hands those
 * shares to per-kind accumulators, whose per-knob maps are then clamped or added straight into the
 * outputs.
 */
#include "bproc/AeqKnobs.h"

#include "dsp/BandGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float knobDeadZone = 0.0001f;
constexpr float neutralQ = 1.2f;

// The two grid bands around a moved entry and their shares; a share of 0 places nothing.
struct Placement
{
    // The default places the whole entry on band 0, which is what placeMoved returns for anything
    // at or below the lowest grid frequency.
    size_t lower = 0, upper = 0;
    float lowerShare = 1.0f, upperShare = 0.0f;
};

// An entry snapped to its grid band and moved by factor, shared between the grid bands around it
// on the log scale; beyond either end of the grid it stays on the end band.
Placement placeMoved (float frequencyHz, float factor) noexcept
{
    const auto& grid = bandGridFrequencies();
    // The entry is snapped to its nearest grid band first, so only that band's frequency, not the
    // entry's own, is scaled by factor.
    const float moved = factor * grid[(size_t) nearestBandIndex (frequencyHz)];

    Placement p;
    if (!(moved > grid.front())) // also NaN
        return p;

    if (moved >= grid.back())
    {
        p.lower = grid.size() - 1;
        return p;
    }

    size_t i = 0;
    // Linear search for the i with grid[i] <= moved < grid[i+1]; it stops at size - 2 so that i +
    // 1 is always a valid index.
    while (i + 2 < grid.size() && grid[i + 1] <= moved)
        ++i;

    // t is the log-scale position between the two neighbours: with neighbours at 100 and 200 Hz, a
    // moved 141 Hz gives t ≈ 0.5 and shares of about 0.5 each; moved equal to grid[i] gives t = 0,
    // so the upper share is 0.
    const float t = std::log (moved / grid[i]) / std::log (grid[i + 1] / grid[i]);
    p.lower = i;
    p.upper = i + 1;
    p.lowerShare = t < 1.0f ? 1.0f - t : 0.0f;
    p.upperShare = t > 0.0f ? t : 0.0f;
    return p;
}

template <typename Entry, typename Share>
void forEachShare (const std::vector<Entry>& entries, float factor, Share&& share) noexcept
{
    for (const auto& e : entries)
    {
        const auto p = placeMoved (e.freq, factor);
        // Zero shares are skipped, so a band receiving no share never reaches the callback.
        if (p.lowerShare > 0.0f)
            share (e, p.lower, p.lowerShare);
        if (p.upperShare > 0.0f)
            share (e, p.upper, p.upperShare);
    }
}

template <typename Entry>
void sumShares (const std::vector<Entry>& entries, float factor, float amount, BandMap& local) noexcept
{
    forEachShare (entries, factor, [&] (const Entry& e, size_t b, float g) { local[b] += e.value * amount * g; });
}

void addClamped (BandMap* out, const BandMap& local, float low, float high) noexcept
{
    // A null output is skipped, which lets the optional kinds share this helper.
    if (out == nullptr)
        return;
    for (size_t b = 0; b < local.size(); ++b)
        (*out)[b] += std::clamp (local[b], low, high);
}

void addMap (BandMap& out, const BandMap& map) noexcept
{
    for (size_t b = 0; b < map.size(); ++b)
        out[b] += map[b];
}
} // namespace

void applyShiftedAeqKnob (const BandSet& step, float amount, float shift, float qAmount,
                          const AeqKnobOutputs& out) noexcept
{
    // A value that is not a number still chooses this path, but moves and widens nothing.
    const float factor = std::isfinite (shift) ? std::exp2 (shift) : 1.0f;
    // qAmount 0.5 gives (2 - 1) × 1.2 = 1.2, qAmount -0.5 gives (0.5 - 1) × 1.2 = -0.6, and 0 adds
    // nothing.
    const float qAdd = std::isfinite (qAmount) ? (std::exp2 (2.0f * qAmount) - 1.0f) * neutralQ : 0.0f;

    forEachShare (step.eq, factor,
                  [&] (const BandSetEqEntry& e, size_t b, float g)
                  {
                      out.eqDb[b] += e.gain * amount * g;
                      if (out.qChange != nullptr)
                          (*out.qChange)[b] += (qAdd + e.q) * amount * g;
                  });

    BandMap comp{};
    sumShares (step.comp, factor, amount, comp);
    // Compression targets are summed with no clamp.
    addMap (out.compTargetDb, comp);

    BandMap haas{};
    forEachShare (step.haas, factor,
                  [&] (const BandSetHaasEntry& e, size_t b, float g)
                  {
                      const float x = e.level * amount * g;
                      haas[b] += x;
                      if (out.delays != nullptr)
                          accumulateHaasDelay (*out.delays, (int) b, x, e.delayL, e.delayR);
                  });
    addClamped (&out.haas, haas, -1.0f, 1.0f);

    // Unlike the plain placement, width entries on one band add up here.
    BandMap wide{};
    sumShares (step.wide, factor, amount, wide);
    for (size_t b = 0; b < wide.size(); ++b)
        out.wideChange[b] += std::clamp (wide[b] + 1.0f, 0.0f, 3.0f) - 1.0f;

    BandMap rev{}, tran{}, sat{}, fill{};
    sumShares (step.rev, factor, amount, rev);
    addClamped (&out.rev, rev, 0.0f, 1.0f);
    // Optional kinds are summed only when their output exists, so absent ones cost nothing.
    if (out.tran != nullptr)
    {
        sumShares (step.tran, factor, amount, tran);
        addClamped (out.tran, tran, -1.0f, 1.0f);
    }
    if (out.sat != nullptr)
    {
        sumShares (step.sat, factor, amount, sat);
        addClamped (out.sat, sat, 0.0f, 1.0f);
    }
    if (out.fill != nullptr)
    {
        sumShares (step.fill, factor, amount, fill);
        addClamped (out.fill, fill, -1.0f, 1.0f);
    }
}

void applyAeqKnobs (const AeqPresetKnobs& steps, const AeqKnobValues& values, const AeqKnobOutputs& out,
                    const AeqKnobValues* shifts, const AeqKnobValues* qAmounts) noexcept
{
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const float v = values[k];
        // The negated test also leaves out a knob that reads NaN.
        if (!(std::abs (v) >= knobDeadZone))
            continue;

        // Turning a knob down picks the -6 step, but amount stays positive, so the step's own
        // signs decide the direction.
        const auto& step = v > 0.0f ? steps[k].plus6 : steps[k].minus6;
        const float amount = std::abs (v);
        const float shift = shifts != nullptr ? (*shifts)[k] : 0.0f;
        const float qAmount = qAmounts != nullptr ? (*qAmounts)[k] : 0.0f;

        if (shift == 0.0f && qAmount == 0.0f)
            addPlacedBandSet (step, amount, out);
        else
            applyShiftedAeqKnob (step, amount, shift, qAmount, out);
    }
}
