#pragma once

#include <complex>
#include <cstddef>

// FFTW plans for SIMD-aligned work buffers. juce::dsp::FFT plans every size as unaligned, which
// keeps FFTW off its vector code and makes each transform several times slower.
//
// A plan is made once per size and kind for the whole process and never destroyed: planning is
// slow and runs in the process-wide planner, so it runs as seldom as possible, under one lock. Plans are executed on
// buffers from AlignedFloats / AlignedComplex, out of place, which is what they were made for.

struct fftwf_plan_s;

namespace fftwplans
{
// Unscaled forward and inverse complex transforms of n points (n a power of two).
fftwf_plan_s* complexForward (int n);
fftwf_plan_s* complexInverse (int n);
// Forward transform of n real points to n / 2 + 1 bins.
fftwf_plan_s* realForward (int n);

void executeComplex (fftwf_plan_s* plan, const std::complex<float>* in, std::complex<float>* out) noexcept;
void executeReal (fftwf_plan_s* plan, const float* in, std::complex<float>* out) noexcept;

void* allocate (std::size_t bytes);
void release (void* p) noexcept;
} // namespace fftwplans

// A fixed-size buffer with FFTW's alignment; sized only by resize (allocates), zeroed then.
template <typename T>
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    ~AlignedBuffer() { fftwplans::release (items); }
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    void resize (std::size_t n)
    {
        if (n != count)
        {
            fftwplans::release (items);
            items = n > 0 ? static_cast<T*> (fftwplans::allocate (n * sizeof (T))) : nullptr;
            count = n;
        }
        for (std::size_t i = 0; i < count; ++i)
            items[i] = T{};
    }

    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    std::size_t size() const noexcept { return count; }
    T& operator[] (std::size_t i) noexcept { return items[i]; }
    const T& operator[] (std::size_t i) const noexcept { return items[i]; }

private:
    T* items = nullptr;
    std::size_t count = 0;
};
