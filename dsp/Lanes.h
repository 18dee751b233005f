#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define ORVEL_LANES_SSE2 1
#else
    #define ORVEL_LANES_SSE2 0
#endif

// GCC and Clang on x86-64: where the processor has AVX2, the banks' hot loops run on eight floats
// at once (lanes::Wide) in functions built for AVX2; elsewhere on four (lanes::Vec). Both round
// alike (no fused multiply-add), so the samples do not depend on the processor. Everything that
// takes eight floats by value is inlined into those functions, so no call passes them across
// the two builds' different conventions.
#if defined(__GNUC__)
    #define ORVEL_LANES_INLINE inline __attribute__ ((always_inline))
    #define ORVEL_LANES_LAMBDA __attribute__ ((always_inline))
#else
    #define ORVEL_LANES_INLINE inline
    #define ORVEL_LANES_LAMBDA
#endif
#if defined(__GNUC__) && defined(__x86_64__)
    #define ORVEL_LANES_WIDE 1
    #define ORVEL_LANES_AVX2 __attribute__ ((target ("avx2")))
#else
    #define ORVEL_LANES_WIDE 0
#endif

// Four floats worked on at once, so the banks can run four bands per instruction. Every operation
// rounds exactly like the same scalar float expression (no fused multiply-add, no approximate
// reciprocals), so a band gives the same samples whichever lane it runs in. Without SSE2 the same
// operations run one float at a time.
namespace lanes
{
// Compiler vectors by element and width, for loops that take a few values side by side; their
// arithmetic rounds like the scalar expression in each lane.
using Floats2 = float __attribute__ ((vector_size (2 * sizeof (float))));
using Floats4 = float __attribute__ ((vector_size (4 * sizeof (float))));
using Floats8 = float __attribute__ ((vector_size (8 * sizeof (float))));
using Ints4 = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));
using Ints8 = std::int32_t __attribute__ ((vector_size (8 * sizeof (std::int32_t))));
using Doubles2 = double __attribute__ ((vector_size (2 * sizeof (double))));
using Doubles4 = double __attribute__ ((vector_size (4 * sizeof (double))));

// Lanes from and to memory of any alignment. The in-place load suits a 32-byte vector in code
// built without AVX, which does not return one by value.
template <typename V, typename T>
ORVEL_LANES_INLINE void load (V& v, const T* p) noexcept
{
    std::memcpy (&v, p, sizeof v);
}
template <typename V, typename T>
ORVEL_LANES_INLINE V load (const T* p) noexcept
{
    V v;
    lanes::load (v, p);
    return v;
}
template <typename V, typename T>
ORVEL_LANES_INLINE void store (T* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

constexpr size_t width = 4;

#if ORVEL_LANES_SSE2
struct Mask
{
    __m128 m;
};

struct Vec
{
    static constexpr size_t width = 4;
    __m128 v;

    static Vec load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static Vec broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Vec of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    void storeUnaligned (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Vec operator+ (Vec a, Vec b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Vec operator- (Vec a, Vec b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Vec operator* (Vec a, Vec b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Vec operator/ (Vec a, Vec b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    friend Mask operator<(Vec a, Vec b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    friend Mask operator<= (Vec a, Vec b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    friend Mask operator> (Vec a, Vec b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    friend Mask operator>= (Vec a, Vec b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
};

inline Mask operator&& (Mask a, Mask b) noexcept { return { _mm_and_ps (a.m, b.m) }; }
inline Mask operator|| (Mask a, Mask b) noexcept { return { _mm_or_ps (a.m, b.m) }; }
inline bool all (Mask a) noexcept { return _mm_movemask_ps (a.m) == 0xf; }
inline bool none (Mask a) noexcept { return _mm_movemask_ps (a.m) == 0; }

// a where the mask is set, else b.
inline Vec select (Mask m, Vec a, Vec b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)) };
}

// std::max and std::min, NaN and signed zeros included.
inline Vec max (Vec a, Vec b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
inline Vec min (Vec a, Vec b) noexcept { return { _mm_min_ps (b.v, a.v) }; }

inline Vec abs (Vec a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }

// |magnitude| with the sign of sign.
inline Vec copySign (Vec magnitude, Vec sign) noexcept
{
    const __m128 signBit = _mm_set1_ps (-0.0f);
    return { _mm_or_ps (_mm_andnot_ps (signBit, magnitude.v), _mm_and_ps (signBit, sign.v)) };
}

// Rows become columns.
inline void transpose (Vec (&rows)[width]) noexcept { _MM_TRANSPOSE4_PS (rows[0].v, rows[1].v, rows[2].v, rows[3].v); }

// Every lane moves one up and x enters lane 0: {x, v0, v1, v2}.
inline Vec shiftIn (Vec v, float x) noexcept
{
    const __m128 up = _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v.v), 4));
    return { _mm_move_ss (up, _mm_set_ss (x)) };
}

inline float lastLane (Vec v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v.v, v.v, _MM_SHUFFLE (3, 3, 3, 3))); }

// The whole part of each lane toward zero (lanes within the int range), as ints and as floats.
inline Vec truncate (Vec x, std::int32_t (&whole)[width]) noexcept
{
    const __m128i i = _mm_cvttps_epi32 (x.v);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (whole), i);
    return { _mm_cvtepi32_ps (i) };
}

// 2^n for a whole-numbered n in the normal range.
inline Vec exp2Whole (Vec n) noexcept
{
    const __m128i e = _mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127));
    return { _mm_castsi128_ps (_mm_slli_epi32 (e, 23)) };
}
#else
struct Mask
{
    bool m[width];
};

struct Vec
{
    static constexpr size_t width = 4;
    float v[width];

    template <typename Fn>
    static Vec map (Fn&& fn) noexcept
    {
        Vec r;
        for (size_t k = 0; k < width; ++k)
            r.v[k] = fn (k);
        return r;
    }

    static Vec load (const float* p) noexcept
    {
        return map ([p] (size_t k) { return p[k]; });
    }
    static Vec broadcast (float x) noexcept
    {
        return map ([x] (size_t) { return x; });
    }
    static Vec of (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    void store (float* p) const noexcept { std::copy (v, v + width, p); }
    void storeUnaligned (float* p) const noexcept { store (p); }

    friend Vec operator+ (Vec a, Vec b) noexcept
    {
        return map ([&] (size_t k) { return a.v[k] + b.v[k]; });
    }
    friend Vec operator- (Vec a, Vec b) noexcept
    {
        return map ([&] (size_t k) { return a.v[k] - b.v[k]; });
    }
    friend Vec operator* (Vec a, Vec b) noexcept
    {
        return map ([&] (size_t k) { return a.v[k] * b.v[k]; });
    }
    friend Vec operator/ (Vec a, Vec b) noexcept
    {
        return map ([&] (size_t k) { return a.v[k] / b.v[k]; });
    }

    template <typename Compare>
    static Mask compare (Vec a, Vec b, Compare&& c) noexcept
    {
        Mask r;
        for (size_t k = 0; k < width; ++k)
            r.m[k] = c (a.v[k], b.v[k]);
        return r;
    }
    friend Mask operator<(Vec a, Vec b) noexcept { return compare (a, b, std::less<float>()); }
    friend Mask operator<= (Vec a, Vec b) noexcept { return compare (a, b, std::less_equal<float>()); }
    friend Mask operator> (Vec a, Vec b) noexcept { return compare (a, b, std::greater<float>()); }
    friend Mask operator>= (Vec a, Vec b) noexcept { return compare (a, b, std::greater_equal<float>()); }
};

inline Mask operator&& (Mask a, Mask b) noexcept
{
    Mask r;
    for (size_t k = 0; k < width; ++k)
        r.m[k] = a.m[k] && b.m[k];
    return r;
}

inline bool all (Mask a) noexcept
{
    return std::all_of (a.m, a.m + width, [] (bool x) { return x; });
}
inline bool none (Mask a) noexcept
{
    return std::none_of (a.m, a.m + width, [] (bool x) { return x; });
}

inline Vec select (Mask m, Vec a, Vec b) noexcept
{
    return Vec::map ([&] (size_t k) { return m.m[k] ? a.v[k] : b.v[k]; });
}

inline Vec max (Vec a, Vec b) noexcept
{
    return Vec::map ([&] (size_t k) { return std::max (a.v[k], b.v[k]); });
}
inline Vec min (Vec a, Vec b) noexcept
{
    return Vec::map ([&] (size_t k) { return std::min (a.v[k], b.v[k]); });
}
inline Vec abs (Vec a) noexcept
{
    return Vec::map ([&] (size_t k) { return std::abs (a.v[k]); });
}
inline Vec copySign (Vec magnitude, Vec sign) noexcept
{
    return Vec::map ([&] (size_t k) { return std::copysign (magnitude.v[k], sign.v[k]); });
}
inline Vec truncate (Vec x, std::int32_t (&whole)[width]) noexcept
{
    return Vec::map (
        [&] (size_t k)
        {
            whole[k] = (std::int32_t) x.v[k];
            return (float) whole[k];
        });
}
inline Vec shiftIn (Vec v, float x) noexcept { return Vec::of (x, v.v[0], v.v[1], v.v[2]); }
inline float lastLane (Vec v) noexcept { return v.v[width - 1]; }
inline void transpose (Vec (&rows)[width]) noexcept
{
    for (size_t r = 0; r < width; ++r)
        for (size_t c = r + 1; c < width; ++c)
            std::swap (rows[r].v[c], rows[c].v[r]);
}
inline Vec exp2Whole (Vec n) noexcept
{
    return Vec::map (
        [&] (size_t k)
        {
            const auto bits = (std::uint32_t) ((int) n.v[k] + 127) << 23;
            float r;
            std::memcpy (&r, &bits, sizeof (r));
            return r;
        });
}
#endif

#if ORVEL_LANES_WIDE
// Eight floats as a compiler vector: two SSE registers, or one AVX register in code built for it.
struct WideMask
{
    using Native = Ints8;
    Native m;
};

struct Wide
{
    static constexpr size_t width = 8;
    using Native = Floats8;
    using Bits = WideMask::Native;
    Native v;

    static ORVEL_LANES_INLINE Wide load (const float* p) noexcept
    {
        Wide r;
        lanes::load (r.v, p);
        return r;
    }
    static ORVEL_LANES_INLINE Wide broadcast (float x) noexcept { return { Native{} + x }; }
    ORVEL_LANES_INLINE void store (float* p) const noexcept { lanes::store (p, v); }

    friend ORVEL_LANES_INLINE Wide operator+ (Wide a, Wide b) noexcept { return { a.v + b.v }; }
    friend ORVEL_LANES_INLINE Wide operator- (Wide a, Wide b) noexcept { return { a.v - b.v }; }
    friend ORVEL_LANES_INLINE Wide operator* (Wide a, Wide b) noexcept { return { a.v * b.v }; }
    friend ORVEL_LANES_INLINE Wide operator/ (Wide a, Wide b) noexcept { return { a.v / b.v }; }

    friend ORVEL_LANES_INLINE WideMask operator<(Wide a, Wide b) noexcept { return { a.v < b.v }; }
    friend ORVEL_LANES_INLINE WideMask operator<= (Wide a, Wide b) noexcept { return { a.v <= b.v }; }
    friend ORVEL_LANES_INLINE WideMask operator> (Wide a, Wide b) noexcept { return { a.v > b.v }; }
    friend ORVEL_LANES_INLINE WideMask operator>= (Wide a, Wide b) noexcept { return { a.v >= b.v }; }
};

ORVEL_LANES_INLINE WideMask operator&& (WideMask a, WideMask b) noexcept { return { a.m & b.m }; }
ORVEL_LANES_INLINE WideMask operator|| (WideMask a, WideMask b) noexcept { return { a.m | b.m }; }

ORVEL_LANES_INLINE bool none (WideMask a) noexcept
{
    auto folded = a.m;
    std::int32_t any = 0;
    for (size_t k = 0; k < Wide::width; ++k)
        any |= folded[k];
    return any == 0;
}
ORVEL_LANES_INLINE bool all (WideMask a) noexcept { return none ({ ~a.m }); }

ORVEL_LANES_INLINE Wide select (WideMask m, Wide a, Wide b) noexcept { return { m.m ? a.v : b.v }; }

// std::max and std::min, NaN and signed zeros included.
ORVEL_LANES_INLINE Wide max (Wide a, Wide b) noexcept { return { a.v < b.v ? b.v : a.v }; }
ORVEL_LANES_INLINE Wide min (Wide a, Wide b) noexcept { return { b.v < a.v ? b.v : a.v }; }

ORVEL_LANES_INLINE Wide abs (Wide a) noexcept
{
    return { (Wide::Native) ((Wide::Bits) a.v & (Wide::Bits{} + 0x7fffffff)) };
}

ORVEL_LANES_INLINE Wide copySign (Wide magnitude, Wide sign) noexcept
{
    const auto signBit = Wide::Bits{} + (std::int32_t) 0x80000000u;
    return { (Wide::Native) (((Wide::Bits) magnitude.v & ~signBit) | ((Wide::Bits) sign.v & signBit)) };
}

ORVEL_LANES_INLINE Wide exp2Whole (Wide n) noexcept
{
    const auto whole = __builtin_convertvector(n.v, Wide::Bits);
    return { (Wide::Native) ((whole + 127) << 23) };
}

// Whether the wide lanes run: AVX2 present (checked when the library loads, so the audio thread
// never waits on it) and not switched off.
struct WideLanes
{
    static inline const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    static inline std::atomic<bool> allowed{ true };

    static bool active() noexcept { return supported && allowed.load (std::memory_order_relaxed); }
};
#endif

// For tests: runs the four-float lanes even where the eight-float ones could (they must give the
// same samples). Not for the audio thread's owner to call while it runs.
inline void allowWideLanes (bool allowed) noexcept
{
#if ORVEL_LANES_WIDE
    WideLanes::allowed.store (allowed, std::memory_order_relaxed);
#else
    (void) allowed;
#endif
}

// Calls fn (lanes::Vec{}) or, where the wide lanes run, wide (); wide is a function built for
// AVX2 that calls fn (lanes::Wide{}).
template <typename Narrow, typename WideFn>
ORVEL_LANES_INLINE void dispatch (Narrow&& narrow, WideFn&& wide) noexcept
{
#if ORVEL_LANES_WIDE
    if (WideLanes::active())
    {
        wide();
        return;
    }
#else
    (void) wide;
#endif
    narrow();
}

template <typename V>
ORVEL_LANES_INLINE V clamp (V x, V low, V high) noexcept
{
    return min (max (x, low), high);
}

// e^x for x in [0, 20]: within about one unit in the last place.
template <typename V>
ORVEL_LANES_INLINE V expSmall (V x) noexcept
{
    // x = n ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts keeps r exact enough.
    const V roundingShift = V::broadcast (12582912.0f); // 1.5 * 2^23: adding it rounds to a whole number
    const V n = (x * V::broadcast (1.44269504088896341f) + roundingShift) - roundingShift;
    V r = x - n * V::broadcast (0.693359375f);
    r = r - n * V::broadcast (-2.12194440e-4f);

    V p = V::broadcast (1.9875691500e-4f);
    p = p * r + V::broadcast (1.3981999507e-3f);
    p = p * r + V::broadcast (8.3334519073e-3f);
    p = p * r + V::broadcast (4.1665795894e-2f);
    p = p * r + V::broadcast (1.6666665459e-1f);
    p = p * r + V::broadcast (5.0000001201e-1f);
    const V e = p * (r * r) + r + V::broadcast (1.0f);
    return e * exp2Whole (n);
}

// The hyperbolic tangent to within 1.5 units in the last place of float (the standard library's
// own float tanh is no closer): an odd polynomial near 0, 1 - 2 / (e^2|x| + 1) elsewhere. Only the
// forms some lane needs are worked out.
template <typename V>
ORVEL_LANES_INLINE V tanh (V x) noexcept
{
    // Beyond 9.5 the result rounds to 1; the bound keeps the exponential finite (and NaN passes).
    const V ax = min (abs (x), V::broadcast (9.5f));
    const auto near = ax < V::broadcast (0.625f);

    V nearZero = x;
    if (!none (near))
    {
        const V z = x * x;
        V p = V::broadcast (-5.70498872745e-3f);
        p = p * z + V::broadcast (2.06390887954e-2f);
        p = p * z - V::broadcast (5.37397155531e-2f);
        p = p * z + V::broadcast (1.33314422036e-1f);
        p = p * z - V::broadcast (3.33332819422e-1f);
        nearZero = p * z * x + x;
        if (all (near))
            return nearZero;
    }

    const V e = expSmall (ax + ax);
    const V one = V::broadcast (1.0f);
    const V far = copySign (one - V::broadcast (2.0f) / (e + one), x);
    return select (near, nearZero, far);
}

// Scalar form of the same curve, for code that shapes one value at a time.
inline float tanh (float x) noexcept
{
    alignas (16) float v[width];
    tanh<Vec> (Vec::broadcast (x)).store (v);
    return v[0];
}
} // namespace lanes
