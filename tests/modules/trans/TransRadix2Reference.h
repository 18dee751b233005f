#pragma once

#include "dsp/Radix2Fft.h"
#include "modules/trans/TransStftEngine.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

// The plain radix-2 transform TRANS's band bank was first written with: single-precision
// twiddles, neither direction scaled. The engine runs on FFTW; this is the reference that its
// gains are checked against (tests) and its speed compared with (benchmarks).

// Tables of an in-place iterative radix-2 transform of size n.
struct TransRadix2Tables
{
    int n = 0;
    std::vector<std::int32_t> bitReversal;           // n entries
    std::vector<std::complex<float>> forwardTwiddle; // e^(−2πij/n) for j < n/2
    std::vector<std::complex<float>> inverseTwiddle; // their conjugates

    explicit TransRadix2Tables (int size)
        : n (size)
    {
        if (n <= 0)
            return;

        bitReversal = bitReversalOrder (n);

        // The angle is formed in float, the tables' own precision: the reference gains depend on
        // exactly these twiddles.
        const float minusTwoPi = (float) -6.283185307179586476925286766559;
        forwardTwiddle.resize ((size_t) (n / 2));
        inverseTwiddle.resize ((size_t) (n / 2));
        for (int j = 0; j < n / 2; ++j)
        {
            const float angle = (float) j * minusTwoPi / (float) n;
            forwardTwiddle[(size_t) j] = { std::cos (angle), std::sin (angle) };
            inverseTwiddle[(size_t) j] = std::conj (forwardTwiddle[(size_t) j]);
        }
    }
};

// Bit-reversal, then butterfly stages of length 2, 4, …, n, in float on interleaved pairs.
inline void transRadix2Transform (std::complex<float>* data, const TransRadix2Tables& tables, bool inverse) noexcept
{
    const int n = tables.n;
    const auto& twiddle = inverse ? tables.inverseTwiddle : tables.forwardTwiddle;
    auto* values = reinterpret_cast<float*> (data);
    radix2Transform<float> (values, values + 1, 2, n, tables.bitReversal.data(),
                            [&] (int half, int j) noexcept
                            {
                                const auto w = twiddle[(size_t) (j * (n / (2 * half)))];
                                return Twiddle<float>{ w.real(), w.imag() };
                            });
}

// The reference as the engine's stand-in transform: one table per size the engine asks for.
class TransRadix2Reference final : public TransStftEngine::ReferenceTransform
{
public:
    void prepare (int size) override
    {
        const auto order = (size_t) log2OfPower (size);
        if (tables.size() <= order)
            tables.resize (order + 1);
        if (tables[order] == nullptr)
            tables[order] = std::make_unique<TransRadix2Tables> (size);
    }

    void perform (std::complex<float>* data, int size, bool inverse) noexcept override
    {
        transRadix2Transform (data, *tables[(size_t) log2OfPower (size)], inverse);
    }

private:
    std::vector<std::unique_ptr<TransRadix2Tables>> tables;
};
