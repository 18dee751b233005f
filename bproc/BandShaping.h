#pragma once

#include "bproc/BandBankCommon.h"
#include "bproc/MatchedBiquad.h"
#include "dsp/FloatSection.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Pieces shared by the banks that isolate a band with its matched band-pass and add only the
// change (Haas, reverb send, transient, saturation, fill).
namespace bandshape
{
// The float second-order section (dsp/FloatSection.h) the banks' band-passes run on.
using ::SectionCoefficients;
using ::SectionState;

using SectionRow = std::array<SectionCoefficients, bandbank::numBands>;
using StateRow = std::array<SectionState, bandbank::numBands>;

// The matched band-pass (0 dB at its centre) at the band frequency clamped to [20 Hz, 0.49 fs].
inline SectionCoefficients bandPass (double sampleRate, float frequencyHz, float q)
{
    const double f = std::clamp ((double) frequencyHz, 20.0, 0.49 * sampleRate);
    const auto c = designMatchedBiquad (MatchedShape::bandPass, f, 0.0, (double) q, sampleRate);
    return { (float) c.b0, (float) c.b1, (float) c.b2, (float) c.a1, (float) c.a2 };
}

inline void designRow (SectionRow& row, double sampleRate, const bandbank::Values& frequencies,
                       const bandbank::Values& qs)
{
    for (size_t b = 0; b < row.size(); ++b)
        row[b] = bandPass (sampleRate, frequencies[b], qs[b]);
}

inline void resetBand (std::vector<StateRow>& perChannel, size_t band) noexcept
{
    for (auto& row : perChannel)
        row[band].reset();
}

// Sizes of the work buffers: the prepared block, at least one sample so a chunk always advances.
inline size_t workLength (const juce::dsp::ProcessSpec& spec) noexcept
{
    return std::max ((size_t) 1, bandbank::blockLength (spec));
}

// Calls fn (start, length) over [0, total) in pieces no longer than maxChunk, so a block longer
// than the prepared one runs through the same buffers without writing past them.
template <typename Fn>
ORVEL_LANES_INLINE void forEachChunk (size_t total, size_t maxChunk, Fn&& fn)
{
    if (maxChunk == 0)
        return;

    for (size_t start = 0; start < total; start += maxChunk)
        fn (start, std::min (maxChunk, total - start));
}

// Which bands run this block. A band that comes back after a pause must not replay the state it
// held when it stopped, so the caller resets it when `started` is set.
struct ActiveBands
{
    std::array<bool, bandbank::numBands> now{}, before{};
    bool any = false;

    template <typename IsActive>
    bool update (IsActive&& isActive)
    {
        any = false;
        before = now;
        for (size_t b = 0; b < now.size(); ++b)
        {
            now[b] = isActive (b);
            any = any || now[b];
        }
        return any;
    }

    // The same as update with no band active, for a bank that already knows none is.
    void rest() noexcept
    {
        before = now;
        now = {};
        any = false;
    }

    bool started (size_t band) const noexcept { return now[band] && !before[band]; }
};

// The bands of one block packed into lanes in band order, four to a lane group, so a bank pays
// for the bands it runs rather than for all 21. Lanes past the packed bands are padding: a silent
// section, never read back.
constexpr size_t laneCount = (size_t) (bandbank::numBands + 7) / 8 * 8; // whole groups of four or eight lanes
constexpr size_t laneGroups = laneCount / lanes::width;

struct alignas (32) LaneValues
{
    float v[laneCount] = {};

    // Lanes g * V::width .. as one V (four or eight lanes), as the banks work on them.
    template <typename V>
    ORVEL_LANES_INLINE V group (size_t g) const noexcept
    {
        return V::load (v + g * V::width);
    }
    template <typename V>
    ORVEL_LANES_INLINE void setGroup (size_t g, V x) noexcept
    {
        x.store (v + g * V::width);
    }

    // Four lanes, for the cascades and the sums.
    lanes::Vec quad (size_t q) const noexcept { return lanes::Vec::load (v + q * lanes::width); }
    void setQuad (size_t q, lanes::Vec x) noexcept { x.store (v + q * lanes::width); }
};

// Runs kernel (V{}) with the widest lanes the processor runs: lanes::Wide inside a function built
// for AVX2 where it has it, lanes::Vec elsewhere. The kernel is a generic lambda marked
// ORVEL_LANES_LAMBDA, so it is built inside that function.
#if ORVEL_LANES_WIDE
template <typename Kernel>
ORVEL_LANES_AVX2 __attribute__ ((noinline)) void runWide (Kernel& kernel) noexcept
{
    kernel (lanes::Wide{});
}
#endif

template <typename Kernel>
ORVEL_LANES_INLINE void withLanes (Kernel&& kernel) noexcept
{
#if ORVEL_LANES_WIDE
    if (lanes::WideLanes::active())
    {
        runWide (kernel);
        return;
    }
#endif
    kernel (lanes::Vec{});
}

// Whether any of the four-lane flags under V's group g is set.
template <typename V, size_t n>
bool anyInGroup (const std::array<bool, n>& quadFlags, size_t g) noexcept
{
    constexpr size_t quads = V::width / lanes::width;
    for (size_t q = g * quads; q < (g + 1) * quads && q < n; ++q)
        if (quadFlags[q])
            return true;
    return false;
}

struct PackedBands
{
    std::array<size_t, laneCount> bandOfLane{};
    size_t count = 0;

    // Groups of V (four or eight lanes) holding the packed bands.
    template <typename V>
    size_t groups() const noexcept
    {
        return (count + V::width - 1) / V::width;
    }

    // Every band in its own lane.
    static PackedBands allBands() noexcept
    {
        PackedBands all;
        all.pack ([] (size_t) { return true; });
        return all;
    }

    // Packs the bands for which isPacked (band) is true.
    template <typename IsPacked>
    void pack (IsPacked&& isPacked) noexcept
    {
        count = 0;
        for (size_t b = 0; b < (size_t) bandbank::numBands; ++b)
            if (isPacked (b))
                bandOfLane[count++] = b;
    }

    // values[lane] = valueOf (band) for the packed lanes, padding for the rest.
    template <typename ValueOf>
    void fill (LaneValues& values, ValueOf&& valueOf, float padding = 0.0f) const noexcept
    {
        for (size_t l = 0; l < laneCount; ++l)
            values.v[l] = l < count ? valueOf (bandOfLane[l]) : padding;
    }
};

// The packed bands' sections.
struct LaneSections
{
    LaneValues b0, b1, b2, a1, a2;

    void pack (const SectionRow& row, const PackedBands& packed) noexcept
    {
        packed.fill (b0, [&] (size_t b) { return row[b].b0; });
        packed.fill (b1, [&] (size_t b) { return row[b].b1; });
        packed.fill (b2, [&] (size_t b) { return row[b].b2; });
        packed.fill (a1, [&] (size_t b) { return row[b].a1; });
        packed.fill (a2, [&] (size_t b) { return row[b].a2; });
    }
};

// The packed bands' filter states on one signal: loaded from the bands' own states before a run
// and stored back after it, so the packing may change from block to block.
struct LaneStates
{
    LaneValues s1, s2;

    void load (const StateRow& row, const PackedBands& packed) noexcept
    {
        packed.fill (s1, [&] (size_t b) { return row[b].s1; });
        packed.fill (s2, [&] (size_t b) { return row[b].s2; });
    }

    void store (StateRow& row, const PackedBands& packed) const noexcept
    {
        for (size_t l = 0; l < packed.count; ++l)
            row[packed.bandOfLane[l]] = { s1.v[l], s2.v[l] };
    }
};

// One sample through one lane group's sections, with exactly SectionState::process's rounding.
template <typename V>
ORVEL_LANES_INLINE V processGroup (const LaneSections& k, LaneStates& s, size_t g, V x) noexcept
{
    const auto s1 = s.s1.group<V> (g);
    const auto y = k.b0.group<V> (g) * x + s1;
    s.s1.setGroup (g, k.b1.group<V> (g) * x - k.a1.group<V> (g) * y + s.s2.group<V> (g));
    s.s2.setGroup (g, k.b2.group<V> (g) * x - k.a2.group<V> (g) * y);
    return y;
}

// The same, where only the lanes in `run` move their states on.
template <typename V, typename Mask>
ORVEL_LANES_INLINE V processGroup (const LaneSections& k, LaneStates& s, size_t g, V x, Mask run) noexcept
{
    const auto s1 = s.s1.group<V> (g);
    const auto s2 = s.s2.group<V> (g);
    const auto y = k.b0.group<V> (g) * x + s1;
    s.s1.setGroup (g, lanes::select (run, k.b1.group<V> (g) * x - k.a1.group<V> (g) * y + s2, s1));
    s.s2.setGroup (g, lanes::select (run, k.b2.group<V> (g) * x - k.a2.group<V> (g) * y, s2));
    return y;
}

// Per-sample lane results of a piece of a block: row i holds sample i's lanes.
constexpr size_t lanePieceLength = 64;
using LaneRows = std::array<LaneValues, lanePieceLength>;

// Rows from .. from + length - 1 turned into one run of samples per lane: lane l's values go to
// columnOf (l)[0 .. length - 1], for the first `count` lanes, each times its lane of `scale` when
// given (the same rounding as multiplying afterwards).
template <typename ColumnOf>
void rowsToColumns (const LaneRows& rows, size_t from, size_t length, size_t count, ColumnOf&& columnOf,
                    const LaneValues* scale = nullptr) noexcept
{
    for (size_t q = 0; q * lanes::width < count; ++q)
    {
        const size_t inQuad = std::min (lanes::width, count - q * lanes::width);
        float* columns[lanes::width] = {};
        for (size_t l = 0; l < inQuad; ++l)
            columns[l] = columnOf (q * lanes::width + l);
        const auto factor = scale != nullptr ? scale->quad (q) : lanes::Vec::broadcast (1.0f);

        size_t i = 0;
        for (; i + lanes::width <= length; i += lanes::width)
        {
            lanes::Vec block[lanes::width];
            for (size_t k = 0; k < lanes::width; ++k)
                block[k] = scale != nullptr ? rows[from + i + k].quad (q) * factor : rows[from + i + k].quad (q);
            lanes::transpose (block);
            for (size_t l = 0; l < inQuad; ++l)
                block[l].storeUnaligned (columns[l] + i);
        }

        for (; i < length; ++i)
            for (size_t l = 0; l < inQuad; ++l)
            {
                const float v = rows[from + i].v[q * lanes::width + l];
                columns[l][i] = scale != nullptr ? v * scale->v[q * lanes::width + l] : v;
            }
    }
}

// dest[i] gains the sum of row i's first `count` lanes, added in lane order (so in band order)
// starting from 0: the same rounding as adding each band's change into a cleared buffer. With
// `interleaved`, each lane's value there follows the lane's value in `rows`.
inline void addLaneSums (const LaneRows& rows, size_t length, size_t count, float* dest,
                         const LaneRows* interleaved = nullptr) noexcept
{
    size_t i = 0;
    for (; i + lanes::width <= length; i += lanes::width)
    {
        // Four samples at once: each lane group's 4 x 4 block turned so a vector holds one lane
        // of four samples.
        const auto turned = [i] (const LaneRows& r, size_t g, lanes::Vec (&column)[lanes::width])
        {
            for (size_t k = 0; k < lanes::width; ++k)
                column[k] = r[i + k].quad (g);
            lanes::transpose (column);
        };

        auto sum = lanes::Vec::broadcast (0.0f);
        for (size_t g = 0; g * lanes::width < count; ++g)
        {
            lanes::Vec column[lanes::width], second[lanes::width];
            turned (rows, g, column);
            if (interleaved != nullptr)
                turned (*interleaved, g, second);

            for (size_t l = 0; l < lanes::width && g * lanes::width + l < count; ++l)
            {
                sum = sum + column[l];
                if (interleaved != nullptr)
                    sum = sum + second[l];
            }
        }
        alignas (16) float sums[lanes::width];
        sum.store (sums);
        for (size_t k = 0; k < lanes::width; ++k)
            dest[i + k] += sums[k];
    }

    for (; i < length; ++i)
    {
        float sum = 0.0f;
        for (size_t l = 0; l < count; ++l)
        {
            sum += rows[i].v[l];
            if (interleaved != nullptr)
                sum += (*interleaved)[i].v[l];
        }
        dest[i] += sum;
    }
}

// Running peaks of the packed bands' sections over a signal: the level detectors of the
// compression and fill banks.
template <typename V>
ORVEL_LANES_INLINE void trackPeaks (V, const LaneSections& k, LaneStates& s, LaneValues& peaks, size_t groups,
                                    const float* input, size_t length) noexcept
{
    for (size_t i = 0; i < length; ++i)
    {
        const auto x = V::broadcast (input[i]);
        for (size_t g = 0; g < groups; ++g)
            peaks.setGroup (g, lanes::max (peaks.group<V> (g), lanes::abs (processGroup (k, s, g, x))));
    }
}

// Runs kernel (lane, states, groups) with the packed bands' band-passes on one signal: their
// states come from the row and go back to it afterwards, and a band whose state went non-finite
// (non-finite input) starts again from silence rather than ringing with it for good. The kernel
// is a generic lambda marked ORVEL_LANES_LAMBDA; lane is lanes::Vec or lanes::Wide.
template <typename Kernel>
void runBandPasses (StateRow& row, const PackedBands& packed, Kernel&& kernel) noexcept
{
    LaneStates states;
    states.load (row, packed);
    withLanes ([&] (auto lane) ORVEL_LANES_LAMBDA { kernel (lane, states, packed.groups<decltype (lane)>()); });
    states.store (row, packed);

    for (size_t l = 0; l < packed.count; ++l)
        if (!row[packed.bandOfLane[l]].isFinite())
            row[packed.bandOfLane[l]].reset();
}

// The level detectors of the compression and fill banks: the packed bands' sections run over a
// signal and each band's window peak follows its largest output. The states and peaks are taken
// from the bank and handed back by finish.
struct PeakTracker
{
    const PackedBands& packed;
    LaneSections sections;
    LaneStates states;
    LaneValues peaks;

    PeakTracker (const PackedBands& bands, const SectionRow& row, const StateRow& detectors,
                 const bandbank::Values& windowPeaks) noexcept
        : packed (bands)
    {
        sections.pack (row, packed);
        states.load (detectors, packed);
        packed.fill (peaks, [&] (size_t b) { return windowPeaks[b]; });
    }

    void run (const float* input, size_t length) noexcept
    {
        withLanes ([&] (auto lane) ORVEL_LANES_LAMBDA
                   { trackPeaks (lane, sections, states, peaks, packed.groups<decltype (lane)>(), input, length); });
    }

    void finish (StateRow& detectors, bandbank::Values& windowPeaks) const noexcept
    {
        states.store (detectors, packed);
        for (size_t l = 0; l < packed.count; ++l)
            windowPeaks[packed.bandOfLane[l]] = peaks.v[l];
    }
};

// One channel of a lane bank, in place: over chunks no longer than `added`, runSample (x, row)
// turns each input sample into its lanes' changes, which are summed in band order into the
// cleared `added`; the channel gains `added` once every band has read the chunk's input.
template <typename RunSample>
ORVEL_LANES_INLINE void addLaneChanges (float* data, size_t numSamples, std::vector<float>& added, LaneRows& rows,
                                        const PackedBands& packed, RunSample&& runSample)
{
    forEachChunk (numSamples, added.size(),
                  [&] (size_t start, size_t length) ORVEL_LANES_LAMBDA
                  {
                      std::fill (added.begin(), added.begin() + (std::ptrdiff_t) length, 0.0f);
                      forEachChunk (length, lanePieceLength,
                                    [&] (size_t piece, size_t pieceLength) ORVEL_LANES_LAMBDA
                                    {
                                        for (size_t i = 0; i < pieceLength; ++i)
                                            runSample (data[start + piece + i], rows[i]);
                                        addLaneSums (rows, pieceLength, packed.count, added.data() + piece);
                                    });

                      for (size_t i = 0; i < length; ++i)
                          data[start + i] += added[i];
                  });
}

// After a run: a band whose state went non-finite (non-finite input) starts again from silence,
// rather than ringing with it for good.
template <typename IsFinite, typename Reset>
void resetNonFinite (const PackedBands& packed, IsFinite&& isFinite, Reset&& reset)
{
    for (size_t l = 0; l < packed.count; ++l)
        if (!isFinite (packed.bandOfLane[l]))
            reset (packed.bandOfLane[l]);
}

// Keeps a stored per-band value inside its range; NaN reads as the neutral value.
inline void storeClamped (bandbank::Values& stored, const bandbank::Values& incoming, float low, float high,
                          float neutral) noexcept
{
    for (size_t b = 0; b < stored.size(); ++b)
        stored[b] = std::isnan (incoming[b]) ? neutral : std::clamp (incoming[b], low, high);
}
} // namespace bandshape
