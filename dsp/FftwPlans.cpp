#include "dsp/FftwPlans.h"

#include <fftw3.h>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace
{
// FFTW has one planner for the whole process, shared with juce::dsp::FFT (which plans under a lock
// of its own) and with anything else the host loaded. Made thread-safe when the library loads,
// before any of ours plans, every planning in the process waits for every other.
[[maybe_unused]] const bool plannerThreadSafe = []
{
    fftwf_make_planner_thread_safe();
    return true;
}();

enum class Kind
{
    complexForward,
    complexInverse,
    realForward
};

fftwf_plan_s* planFor (Kind kind, int n)
{
    static std::mutex lock;
    // Never destroyed: plans live as long as the process, and a map torn down with the statics
    // at exit would leave them unreachable while an instance destroyed later still holds them.
    static auto& plans = *new std::map<std::pair<Kind, int>, fftwf_plan>();

    const std::lock_guard<std::mutex> guard (lock);
    auto& plan = plans[{ kind, n }];
    if (plan == nullptr)
    {
        // Planned on scratch buffers from the same allocator as every work buffer, so the
        // alignment the plan relies on holds wherever it is executed.
        auto* in = fftwf_alloc_complex ((size_t) n);
        auto* out = fftwf_alloc_complex ((size_t) n);
        plan = kind == Kind::realForward
                   ? fftwf_plan_dft_r2c_1d (n, reinterpret_cast<float*> (in), out, FFTW_ESTIMATE)
                   : fftwf_plan_dft_1d (n, in, out, kind == Kind::complexForward ? FFTW_FORWARD : FFTW_BACKWARD,
                                        FFTW_ESTIMATE);
        fftwf_free (in);
        fftwf_free (out);
    }
    return plan;
}
} // namespace

namespace fftwplans
{
fftwf_plan_s* complexForward (int n) { return planFor (Kind::complexForward, n); }
fftwf_plan_s* complexInverse (int n) { return planFor (Kind::complexInverse, n); }
fftwf_plan_s* realForward (int n) { return planFor (Kind::realForward, n); }

void executeComplex (fftwf_plan_s* plan, const std::complex<float>* in, std::complex<float>* out) noexcept
{
    // FFTW reads the input of an out-of-place complex transform without changing it.
    fftwf_execute_dft (plan, reinterpret_cast<fftwf_complex*> (const_cast<std::complex<float>*> (in)),
                       reinterpret_cast<fftwf_complex*> (out));
}

void executeReal (fftwf_plan_s* plan, const float* in, std::complex<float>* out) noexcept
{
    fftwf_execute_dft_r2c (plan, const_cast<float*> (in), reinterpret_cast<fftwf_complex*> (out));
}

void* allocate (std::size_t bytes)
{
    void* p = fftwf_malloc (bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept { fftwf_free (p); }
} // namespace fftwplans
