/*
 * Fits, for one segment and one harmonic range lo..hi, a low-rank model of grid-locked comb
 * shapes. Each group of blocks with energy gives a harmonic vector normalised by that energy.
 * Power iteration decomposes the Gram matrix of these vectors, holding out one class of groups at
 * a time. Components above a noise edge, derived from the off-grid control, are kept as one-period
 * waveforms. Each block then gets amplitudes fitted from its neighbours and gated by its own fold,
 * and per-harmonic gains fitted over the segment shape the final waveforms, ysyn.
 */
#include "air/grid/CombBandModel.h"

#include "air/grid/GridFold.h"
#include "air/grid/GridTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
double dot (const double* a, const double* b, int count) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

// v -= (v . e) e for every vector e found so far.
void removeFound (std::vector<double>& v, const std::vector<EigenPair>& found) noexcept
{
    // Each found vector has unit length, so this removes v's part along every one of them.
    const int size = (int) v.size();
    for (const auto& pair : found)
    {
        const double along = dot (v.data(), pair.vector.data(), size);
        for (int r = 0; r < size; ++r)
            v[(size_t) r] -= along * pair.vector[(size_t) r];
    }
}

// One period of sum over h = lo.. of gain x (w_cos,h cos(2 pi h t / P) + w_sin,h sin(2 pi h t / P)),
// gains omitted meaning 1. Harmonics whose two coefficients (or gain) are 0 are skipped.
void synthesisePeriod (std::vector<double>& out, const std::vector<double>& w, const double* gains, int lo,
                       const GridSinCosTable& table)
{
    const int period = table.size;
    out.assign ((size_t) period, 0.0);
    const int harmonics = (int) w.size() / 2;
    for (int d = 0; d < harmonics; ++d)
    {
        const double gain = gains != nullptr ? gains[d] : 1.0;
        // w holds cos, sin pairs, with harmonic lo + d at index 2 d.
        const double c = gain * w[(size_t) (2 * d)], s = gain * w[(size_t) (2 * d + 1)];
        if (c == 0.0 && s == 0.0)
            continue;
        addHarmonicWave (out.data(), period, lo + d, c, s, table);
    }
}

// A group whose band energy is above the floor: its harmonic vector scaled by 1 / sqrt(energy).
struct GroupVector
{
    int group = 0;
    double scale = 0.0; // nu = 1 / sqrt(group energy)
    std::vector<double> v;
};
} // namespace

std::vector<EigenPair> leadingEigenvectors (const std::vector<double>& matrix, int size, int count,
                                            double stopAtOrBelow)
{
    std::vector<EigenPair> found;
    // matrix is row-major, size x size; a smaller one returns no pairs.
    if (size <= 0 || matrix.size() < (size_t) size * (size_t) size)
        return found;
    const int wanted = std::min (size, count);
    std::vector<double> v ((size_t) size), x ((size_t) size);

    for (int i = 1; i <= wanted; ++i)
    {
        for (int r = 0; r < size; ++r)
            v[(size_t) r] = std::cos (0.7 * (double) i * (double) r + 1.0);

        double lambda = 0.0;
        for (int iteration = 0; iteration < 300; ++iteration)
        {
            // Deflating both v and its product keeps the iteration away from the eigenvectors
            // already found.
            removeFound (v, found);
            for (int r = 0; r < size; ++r)
                x[(size_t) r] = dot (matrix.data() + (size_t) r * (size_t) size, v.data(), size);
            removeFound (x, found);
            // lambda is the length of the deflated product. For a symmetric positive semidefinite
            // matrix such as the Gram matrix it tends to the next largest eigenvalue, and dividing
            // by it leaves v of unit length.
            lambda = std::sqrt (dot (x.data(), x.data(), size));
            // A zero product means the remaining space holds nothing, and the pair is not added.
            if (!(lambda > 0.0))
                return found;
            double delta = 0.0;
            for (int r = 0; r < size; ++r)
            {
                const double next = x[(size_t) r] / lambda;
                delta += (next - v[(size_t) r]) * (next - v[(size_t) r]);
                v[(size_t) r] = next;
            }
            // The loop stops when the squared change of v falls below 1e-12; otherwise the 300th
            // iterate is kept.
            if (delta < 1e-12)
                break;
        }
        found.push_back ({ v, lambda });
        // The first pair at or below stopAtOrBelow is still appended, so callers count the kept
        // pairs with countComponentsAboveNoise.
        if (!(lambda > stopAtOrBelow))
            break;
    }
    return found;
}

// A quarter of the training groups, between 1 and 8: 3 groups give 1, 10 give 2, and 40 give 8.
int combComponentLimit (int trainingGroups) noexcept { return std::max (1, std::min (trainingGroups / 4, 8)); }

int countComponentsAboveNoise (const std::vector<EigenPair>& pairs, double noiseEdge) noexcept
{
    int count = 0;
    // Counts only the leading run above noiseEdge and stops at the first value that is not above
    // it.
    while (count < (int) pairs.size() && pairs[(size_t) count].value > noiseEdge)
        ++count;
    return count;
}

void gateBlockAmplitudes (std::vector<double>& amplitudes, const std::vector<CombComponent>& list,
                          const std::vector<double>& ownDots, double periods, double bandEnergy) noexcept
{
    if (amplitudes.empty())
        return;
    // Only the leading amplitude is clamped to be non-negative, matching the sign given to the
    // leading component.
    amplitudes[0] = std::max (0.0, amplitudes[0]);

    double s1 = 0.0, s2 = 0.0;
    for (size_t m = 0; m < amplitudes.size(); ++m)
    {
        // s1 is the block's fold projected on the modelled shape; s2 is the modelled energy per
        // period, a^2 x energy summed over components.
        s1 += amplitudes[m] * ownDots[m];
        s2 += amplitudes[m] * amplitudes[m] * list[m].energy;
    }

    // The block keeps the model in full when it agrees with at least half of it, and none of it
    // when it does not agree at all.
    if (s2 > 0.0)
    {
        // A fold matching the model at half its amplitude or more gives gamma 1, a quarter gives
        // 0.5, and none or an opposite sign gives 0.
        const double gamma = std::max (0.0, std::min (2.0 * s1 / (periods * s2), 1.0));
        for (auto& a : amplitudes)
            a *= gamma;
        s2 *= gamma * gamma;
    }

    // The modelled energy is capped at 0.3 of the block's band energy. A modelled 0.6 E scales the
    // amplitudes by sqrt(0.5), about 0.71, bringing it down to 0.3 E.
    const double modelled = periods * s2, cap = 0.3 * bandEnergy;
    if (modelled > cap && modelled > 0.0)
    {
        const double scale = std::sqrt (std::max (0.0, cap) / modelled);
        for (auto& a : amplitudes)
            a *= scale;
    }
}

CombBandModel buildCombBandModel (const CombSegmentView& segment, int lo, int hi, const double* blockEnergies,
                                  const double* control, const GridSinCosTable& table, const std::atomic<bool>* cancel)
{
    CombBandModel model;
    const int period = segment.period, blocks = segment.blockCount, perGroup = segment.blocksPerGroup;
    const int harmonics = hi - lo + 1, dimension = 2 * harmonics;
    // hi must stay below period / 2 and the table must match the period. Any failed check or an
    // early cancel returns before valid is set.
    if (harmonics <= 0 || lo < 1 || hi >= period / 2 || period < 4 || table.size != period || blocks <= 0
        || perGroup <= 0 || segment.groupCount <= 0 || blockEnergies == nullptr || control == nullptr
        || isGridPassCancelled (cancel))
        return model;

    // The last group may hold fewer than perGroup blocks.
    auto groupEnd = [&] (int q) { return std::min ((q + 1) * perGroup, blocks); };

    // Group vectors of the groups with band energy.
    std::vector<GroupVector> groups;
    for (int q = 0; q < segment.groupCount; ++q)
    {
        double energy = 0.0;
        for (int j = q * perGroup; j < groupEnd (q); ++j)
            energy += blockEnergies[j];
        // Groups with no energy are left out, so the group numbers in groups can have gaps.
        if (!(energy > 1e-12))
            continue;
        GroupVector g{ q, 1.0 / std::sqrt (energy), std::vector<double> ((size_t) dimension) };
        for (int h = lo; h <= hi; ++h)
        {
            const auto sums = harmonicSum (segment.groupFold (q), period, h, table);
            // Scaling by 1 / sqrt(energy) makes loud and quiet groups weigh alike in the Gram
            // matrix.
            g.v[(size_t) (2 * (h - lo))] = g.scale * sums.cosSum;
            g.v[(size_t) (2 * (h - lo) + 1)] = g.scale * sums.sinSum;
        }
        groups.push_back (std::move (g));
    }
    const int valid = (int) groups.size();
    if (valid == 0)
        return model;

    std::vector<double> gram ((size_t) valid * (size_t) valid);
    for (int a = 0; a < valid; ++a)
        for (int b = a; b < valid; ++b)
            gram[(size_t) (a * valid + b)] = gram[(size_t) (b * valid + a)] =
                dot (groups[(size_t) a].v.data(), groups[(size_t) b].v.data(), dimension);

    // Noise edge: the off-grid control's power per dimension, relative to the segment's band energy.
    double controlPower = 0.0, segmentEnergy = 0.0;
    for (int h = lo; h <= hi; ++h)
        controlPower += control[h] * control[h];
    for (int j = 0; j < blocks; ++j)
        segmentEnergy += blockEnergies[j];
    // The 1e-300 keeps the division finite for a silent segment.
    const double sigma2 = controlPower / (segmentEnergy + 1e-300) / (double) dimension;

    for (int c = 0; c < combHoldOutClasses; ++c)
    {
        if (isGridPassCancelled (cancel))
            return model;
        std::vector<int> training;
        // Class c's components are learnt without class c's own groups.
        for (int i = 0; i < valid; ++i)
            if (groups[(size_t) i].group % combHoldOutClasses != c)
                training.push_back (i);
        const int count = (int) training.size();
        // With fewer than two training groups, class c gets no components.
        if (count < 2)
            continue;

        std::vector<double> sub ((size_t) count * (size_t) count);
        for (int a = 0; a < count; ++a)
            for (int b = 0; b < count; ++b)
                sub[(size_t) (a * count + b)] = gram[(size_t) (training[(size_t) a] * valid + training[(size_t) b])];

        // Marchenko-Pastur upper edge for count vectors of dimension entries of noise variance sigma2.
        const double root = std::sqrt ((double) count) + std::sqrt ((double) dimension);
        // With 9 training groups and dimension 16, the edge is (3 + 4)^2 = 49 sigma2.
        const double noiseEdge = sigma2 * root * root;
        const auto pairs = leadingEigenvectors (sub, count, combComponentLimit (count), noiseEdge);
        const int kept = countComponentsAboveNoise (pairs, noiseEdge);

        for (int i = 0; i < kept; ++i)
        {
            const auto& u = pairs[(size_t) i].vector;
            CombComponent component;
            component.w.assign ((size_t) dimension, 0.0);
            double uSum = 0.0;
            for (int r = 0; r < count; ++r)
            {
                const auto& v = groups[(size_t) training[(size_t) r]].v;
                for (int e = 0; e < dimension; ++e)
                    component.w[(size_t) e] += u[(size_t) r] * v[(size_t) e];
                uSum += u[(size_t) r];
            }
            // The leading shape points the way most groups do, so its amplitude is positive.
            if (i == 0 && uSum < 0.0)
                for (auto& e : component.w)
                    e = -e;
            synthesisePeriod (component.q, component.w, nullptr, lo, table);
            // energy is the sum of squares over one period of the waveform, and a component with
            // none is dropped.
            component.energy = dot (component.q.data(), component.q.data(), period);
            if (component.energy > 0.0)
                model.components[(size_t) c].push_back (std::move (component));
        }
    }

    // Block amplitudes from the neighbouring blocks, gated by the block's own fold.
    model.amplitudes.resize ((size_t) blocks);
    std::vector<double> ownDots;
    for (int j = 0; j < blocks; ++j)
    {
        if (isGridPassCancelled (cancel))
            return model;
        const auto& list = model.components[(size_t) segment.classOfBlock (j)];
        auto& a = model.amplitudes[(size_t) j];
        a.assign (list.size(), 0.0);
        ownDots.assign (list.size(), 0.0);
        // The neighbours' length in periods; the block itself is left out of its own amplitude
        // fit.
        double neighbourPeriods = 0.0;
        for (const int k : { j - 1, j + 1 })
            if (k >= 0 && k < blocks)
                neighbourPeriods += (double) segment.blockLengths[k] / (double) period;

        for (size_t m = 0; m < list.size(); ++m)
        {
            double neighbourDot = 0.0;
            for (const int k : { j - 1, j + 1 })
                if (k >= 0 && k < blocks)
                    neighbourDot += dot (list[m].q.data(), segment.blockFold (k), period);
            const double denominator = neighbourPeriods * list[m].energy;
            // A least-squares amplitude over the one or two neighbours; a lone block gets 0.
            a[m] = denominator > 0.0 ? neighbourDot / denominator : 0.0;
            // The block's own fold enters only through the gate.
            ownDots[m] = dot (list[m].q.data(), segment.blockFold (j), period);
        }
        gateBlockAmplitudes (a, list, ownDots, (double) segment.blockLengths[j] / (double) period, blockEnergies[j]);
    }

    // Per-harmonic gains: how far the modelled group vectors reach the measured ones, harmonic by
    // harmonic, over the whole segment.
    std::vector<double> num ((size_t) harmonics, 0.0), den ((size_t) harmonics, 0.0), modelled ((size_t) dimension);
    for (const auto& g : groups)
    {
        std::fill (modelled.begin(), modelled.end(), 0.0);
        const auto& list = model.components[(size_t) (g.group % combHoldOutClasses)];
        for (int j = g.group * perGroup; j < groupEnd (g.group); ++j)
        {
            // omega puts the modelled vector on the group vector's scale: half the block length
            // times the group's 1 / sqrt(energy).
            const double omega = (double) segment.blockLengths[j] * 0.5 * g.scale;
            for (size_t m = 0; m < list.size(); ++m)
            {
                const double weight = omega * model.amplitudes[(size_t) j][m];
                if (weight == 0.0)
                    continue;
                for (int e = 0; e < dimension; ++e)
                    modelled[(size_t) e] += weight * list[m].w[(size_t) e];
            }
        }
        for (int d = 0; d < harmonics; ++d)
        {
            const double mc = modelled[(size_t) (2 * d)], ms = modelled[(size_t) (2 * d + 1)];
            num[(size_t) d] += g.v[(size_t) (2 * d)] * mc + g.v[(size_t) (2 * d + 1)] * ms;
            den[(size_t) d] += mc * mc + ms * ms;
        }
    }
    model.harmonicGains.assign ((size_t) harmonics, 0.0);
    for (int d = 0; d < harmonics; ++d)
        if (den[(size_t) d] > 0.0)
            model.harmonicGains[(size_t) d] = std::max (0.0, std::min (num[(size_t) d] / den[(size_t) d], 1.0));

    for (auto& list : model.components)
        for (auto& component : list)
            synthesisePeriod (component.ysyn, component.w, model.harmonicGains.data(), lo, table);

    // valid is set only here, after every stage has run to its end.
    model.valid = true;
    return model;
}
