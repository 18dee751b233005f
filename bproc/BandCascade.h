#pragma once

#include "bproc/BandShaping.h"

#if ORVEL_LANES_WIDE
    #include <immintrin.h>
#endif

// Up to 24 second-order sections in series (the EQs, the compression gain filters, the width
// filters), run four (or, where the wide lanes run, eight) at a time: lane j holds sections
// j*depth .. j*depth + depth - 1 and works one sample behind lane j - 1, which hands it its
// output. Eight lanes halve the levels a sample climbs through per step, and so the step's chain
// of dependent operations. Each section still sees its samples in
// order with the same float arithmetic as the framework's filter, so the result is exactly that
// of running the sections one after the other; only the first and last three steps of a block,
// when some lanes have no sample yet or no longer, keep those lanes' states unchanged.
//
// No state is rounded to 0 at a block's end, as the framework's filters do: in a low band's
// section such a step of 1e-8 comes out some thousand times larger (-70 dB in blocks of one
// sample), so the output would depend on where the host splits the blocks. The block loop
// flushes denormals instead.
namespace bandcascade
{
using bandshape::LaneSections;
using bandshape::LaneStates;

constexpr size_t maxSections = bandshape::laneCount;

// Eight lanes where the wide lanes run, else four.
inline size_t laneWidth() noexcept
{
#if ORVEL_LANES_WIDE
    if (lanes::WideLanes::active())
        return lanes::Wide::width;
#endif
    return lanes::width;
}

// Where section k of a series of `count` sits: lane k / depth, level k % depth, with `width` lanes
// per level.
struct Layout
{
    size_t count = 0, width = lanes::width, depth = 1;

    explicit Layout (size_t numSections, size_t laneCount = laneWidth()) noexcept
        : count (std::min (numSections, maxSections))
        , width (laneCount)
        , depth (std::max ((size_t) 1, (count + width - 1) / width))
    {
    }

    size_t slot (size_t section) const noexcept { return (section % depth) * width + section / depth; }
};

// The float section a framework coefficient set plays.
inline bandshape::SectionCoefficients sectionOf (const juce::dsp::IIR::Coefficients<float>& k) noexcept
{
    const float* raw = k.getRawCoefficients();
    return { raw[0], raw[1], raw[2], raw[3], raw[4] };
}

// The series' sections in their slots; empty slots pass the signal unchanged.
template <typename SectionOf>
void packSections (LaneSections& k, const Layout& layout, SectionOf&& sectionOf) noexcept
{
    for (auto* values : { &k.b0, &k.b1, &k.b2, &k.a1, &k.a2 })
        std::fill (std::begin (values->v), std::end (values->v), 0.0f);
    for (size_t slot = 0; slot < layout.depth * layout.width; ++slot)
        k.b0.v[slot] = 1.0f;

    for (size_t s = 0; s < layout.count; ++s)
    {
        const bandshape::SectionCoefficients c = sectionOf (s);
        const size_t slot = layout.slot (s);
        k.b0.v[slot] = c.b0;
        k.b1.v[slot] = c.b1;
        k.b2.v[slot] = c.b2;
        k.a1.v[slot] = c.a1;
        k.a2.v[slot] = c.a2;
    }
}

// The series' states in their slots (empty slots at 0) and back.
template <typename StateOf>
void loadStates (LaneStates& s, const Layout& layout, StateOf&& stateOf) noexcept
{
    s = {};
    for (size_t k = 0; k < layout.count; ++k)
    {
        const bandshape::SectionState& state = stateOf (k);
        s.s1.v[layout.slot (k)] = state.s1;
        s.s2.v[layout.slot (k)] = state.s2;
    }
}

template <typename StateOf>
void storeStates (const LaneStates& s, const Layout& layout, StateOf&& stateOf) noexcept
{
    for (size_t k = 0; k < layout.count; ++k)
        stateOf (k) = { s.s1.v[layout.slot (k)], s.s2.v[layout.slot (k)] };
}

namespace detail
{
// One signal's run through the levels in registers.
template <size_t depth>
struct Chain
{
    lanes::Vec b0[depth], b1[depth], b2[depth], a1[depth], a2[depth], s1[depth], s2[depth];
    lanes::Vec out = lanes::Vec::broadcast (0.0f);
    const float* input;
    float* output;

    Chain (const LaneSections& k, const LaneStates& s, const float* in, float* outSamples) noexcept
        : input (in)
        , output (outSamples)
    {
        for (size_t m = 0; m < depth; ++m)
        {
            b0[m] = k.b0.quad (m);
            b1[m] = k.b1.quad (m);
            b2[m] = k.b2.quad (m);
            a1[m] = k.a1.quad (m);
            a2[m] = k.a2.quad (m);
            s1[m] = s.s1.quad (m);
            s2[m] = s.s2.quad (m);
        }
    }

    void save (LaneStates& s) const noexcept
    {
        for (size_t m = 0; m < depth; ++m)
        {
            s.s1.setQuad (m, s1[m]);
            s.s2.setQuad (m, s2[m]);
        }
    }

    // Step t: lane 0 takes sample t, every other lane its left neighbour's last output.
    // With a mask, lanes outside it keep their states.
    template <bool masked>
    void step (size_t t, size_t n, const lanes::Mask& valid) noexcept
    {
        lanes::Vec v = lanes::shiftIn (out, t < n ? input[t] : 0.0f);
        for (size_t m = 0; m < depth; ++m)
        {
            const lanes::Vec y = b0[m] * v + s1[m];
            const lanes::Vec n1 = b1[m] * v - a1[m] * y + s2[m];
            const lanes::Vec n2 = b2[m] * v - a2[m] * y;
            s1[m] = masked ? lanes::select (valid, n1, s1[m]) : n1;
            s2[m] = masked ? lanes::select (valid, n2, s2[m]) : n2;
            v = y;
        }
        out = v;
        if (t >= lanes::width - 1 && t - (lanes::width - 1) < n)
            output[t - (lanes::width - 1)] = lanes::lastLane (out);
    }
};

// Lane j works on sample t - j at step t; it has one when 0 <= t - j < n.
inline lanes::Mask lanesWithSample (size_t t, size_t n) noexcept
{
    const lanes::Vec behind = lanes::Vec::broadcast ((float) t) - lanes::Vec::of (0.0f, 1.0f, 2.0f, 3.0f);
    return behind >= lanes::Vec::broadcast (0.0f) && behind < lanes::Vec::broadcast ((float) n);
}

template <size_t depth, size_t numChains>
void run (Chain<depth> (&chains)[numChains], size_t n) noexcept
{
    const size_t steps = n + lanes::width - 1;
    for (size_t t = 0; t < steps; ++t)
    {
        const auto valid = lanesWithSample (t, n);
        if (t >= lanes::width - 1 && t < n)
        {
            for (auto& c : chains)
                c.template step<false> (t, n, valid);
        }
        else
        {
            for (auto& c : chains)
                c.template step<true> (t, n, valid);
        }
    }
}

template <size_t depth>
void processOne (const LaneSections& k, LaneStates& s, float* data, size_t n) noexcept
{
    Chain<depth> chains[] = { { k, s, data, data } };
    run (chains, n);
    chains[0].save (s);
}

template <size_t depth>
void processTwo (const LaneSections& k1, LaneStates& s1, float* d1, const LaneSections& k2, LaneStates& s2, float* d2,
                 size_t n) noexcept
{
    Chain<depth> chains[] = { { k1, s1, d1, d1 }, { k2, s2, d2, d2 } };
    run (chains, n);
    chains[0].save (s1);
    chains[1].save (s2);
}

#if ORVEL_LANES_WIDE
// Chain's steps on eight lanes, for `numChains` signals at once, each through its own sections.
template <size_t depth, size_t numChains>
ORVEL_LANES_AVX2 __attribute__ ((noinline)) void runWide (const LaneSections* const (&k)[numChains],
                                                          LaneStates* const (&s)[numChains],
                                                          float* const (&data)[numChains], size_t n) noexcept
{
    constexpr size_t width = lanes::Wide::width;
    __m256 b0[numChains][depth], b1[numChains][depth], b2[numChains][depth], a1[numChains][depth], a2[numChains][depth],
        z1[numChains][depth], z2[numChains][depth], out[numChains];
    for (size_t c = 0; c < numChains; ++c)
    {
        for (size_t m = 0; m < depth; ++m)
        {
            b0[c][m] = _mm256_load_ps (k[c]->b0.v + m * width);
            b1[c][m] = _mm256_load_ps (k[c]->b1.v + m * width);
            b2[c][m] = _mm256_load_ps (k[c]->b2.v + m * width);
            a1[c][m] = _mm256_load_ps (k[c]->a1.v + m * width);
            a2[c][m] = _mm256_load_ps (k[c]->a2.v + m * width);
            z1[c][m] = _mm256_load_ps (s[c]->s1.v + m * width);
            z2[c][m] = _mm256_load_ps (s[c]->s2.v + m * width);
        }
        out[c] = _mm256_setzero_ps();
    }

    // Every lane moves one up; lane 0 then takes the next input sample.
    const __m256i up = _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6);
    const __m256 behind = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const size_t steps = n + width - 1;
    for (size_t t = 0; t < steps; ++t)
    {
        // Lane j works on sample t - j: outside the block's middle only lanes with a sample move
        // their states on.
        const bool full = t >= width - 1 && t < n;
        const __m256 lag = _mm256_sub_ps (_mm256_set1_ps ((float) t), behind);
        const __m256 valid = _mm256_and_ps (_mm256_cmp_ps (lag, _mm256_setzero_ps(), _CMP_GE_OQ),
                                            _mm256_cmp_ps (lag, _mm256_set1_ps ((float) n), _CMP_LT_OQ));
        for (size_t c = 0; c < numChains; ++c)
        {
            const float x = t < n ? data[c][t] : 0.0f;
            __m256 v = _mm256_blend_ps (_mm256_permutevar8x32_ps (out[c], up), _mm256_set1_ps (x), 0x01);
            for (size_t m = 0; m < depth; ++m)
            {
                const __m256 y = _mm256_add_ps (_mm256_mul_ps (b0[c][m], v), z1[c][m]);
                const __m256 n1 =
                    _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (b1[c][m], v), _mm256_mul_ps (a1[c][m], y)), z2[c][m]);
                const __m256 n2 = _mm256_sub_ps (_mm256_mul_ps (b2[c][m], v), _mm256_mul_ps (a2[c][m], y));
                z1[c][m] = full ? n1 : _mm256_blendv_ps (z1[c][m], n1, valid);
                z2[c][m] = full ? n2 : _mm256_blendv_ps (z2[c][m], n2, valid);
                v = y;
            }
            out[c] = v;
            if (t >= width - 1 && t - (width - 1) < n)
            {
                const __m128 high = _mm256_extractf128_ps (v, 1);
                data[c][t - (width - 1)] = _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        }
    }

    for (size_t c = 0; c < numChains; ++c)
        for (size_t m = 0; m < depth; ++m)
        {
            _mm256_store_ps (s[c]->s1.v + m * width, z1[c][m]);
            _mm256_store_ps (s[c]->s2.v + m * width, z2[c][m]);
        }
}
#endif

template <typename Fn>
void withDepth (size_t depth, Fn&& fn) noexcept
{
    switch (depth)
    {
        case 1: fn (std::integral_constant<size_t, 1>()); break;
        case 2: fn (std::integral_constant<size_t, 2>()); break;
        case 3: fn (std::integral_constant<size_t, 3>()); break;
        case 4: fn (std::integral_constant<size_t, 4>()); break;
        case 5: fn (std::integral_constant<size_t, 5>()); break;
        default: fn (std::integral_constant<size_t, 6>()); break;
    }
}

#if ORVEL_LANES_WIDE
// The signals through their series on eight lanes, at the layout's depth.
template <size_t numChains>
void processWide (const Layout& layout, const LaneSections* const (&k)[numChains], LaneStates* const (&s)[numChains],
                  float* const (&data)[numChains], size_t n) noexcept
{
    withDepth (layout.depth,
               [&] (auto depth)
               {
                   if constexpr (decltype (depth)::value * lanes::Wide::width <= maxSections)
                       runWide<decltype (depth)::value> (k, s, data, n);
               });
}
#endif
} // namespace detail

// Runs one signal through the series in place, n samples; the output is written after the input
// it depends on has been read, so in and out may be the same samples.
inline void process (const Layout& layout, const LaneSections& k, LaneStates& s, float* data, size_t n) noexcept
{
    if (layout.count == 0 || n == 0)
        return;
#if ORVEL_LANES_WIDE
    if (layout.width == lanes::Wide::width)
    {
        detail::processWide (layout, { &k }, { &s }, { data }, n);
        return;
    }
#endif
    detail::withDepth (layout.depth, [&] (auto depth) { detail::processOne<decltype (depth)::value> (k, s, data, n); });
}

// Two signals at once, each through its own series of the same layout.
inline void processTwo (const Layout& layout, const LaneSections& k1, LaneStates& s1, float* d1, const LaneSections& k2,
                        LaneStates& s2, float* d2, size_t n) noexcept
{
    if (layout.count == 0 || n == 0)
        return;
#if ORVEL_LANES_WIDE
    if (layout.width == lanes::Wide::width)
    {
        detail::processWide (layout, { &k1, &k2 }, { &s1, &s2 }, { d1, d2 }, n);
        return;
    }
#endif
    detail::withDepth (layout.depth,
                       [&] (auto depth) { detail::processTwo<decltype (depth)::value> (k1, s1, d1, k2, s2, d2, n); });
}

// Runs the first `channels` channels of the block through the same series in place, two at a
// time; stateOf (channel, section) is that section's state on that channel.
template <typename StateOf>
void processChannels (const Layout& layout, const LaneSections& k, juce::dsp::AudioBlock<float>& block, size_t channels,
                      StateOf&& stateOf) noexcept
{
    const size_t n = block.getNumSamples();
    for (size_t ch = 0; ch < channels; ch += 2)
    {
        const size_t pair = std::min ((size_t) 2, channels - ch);
        LaneStates states[2];
        for (size_t c = 0; c < pair; ++c)
            loadStates (states[c], layout, [&] (size_t s) -> bandshape::SectionState& { return stateOf (ch + c, s); });

        if (pair == 2)
            processTwo (layout, k, states[0], block.getChannelPointer (ch), k, states[1],
                        block.getChannelPointer (ch + 1), n);
        else
            process (layout, k, states[0], block.getChannelPointer (ch), n);

        for (size_t c = 0; c < pair; ++c)
            storeStates (states[c], layout, [&] (size_t s) -> bandshape::SectionState& { return stateOf (ch + c, s); });
    }
}
} // namespace bandcascade
