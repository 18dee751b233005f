#pragma once

#include "bproc/BandBankCommon.h"
#include "bproc/MatchedBiquad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Pieces shared by the banks that isolate a band with its matched band-pass and add only the
// change (Haas, reverb send, transient, saturation, fill).
namespace bandshape
{
// Float coefficients of one matched second-order section.
struct SectionCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// Transposed direct form II state of one section on one signal. Plain values, so a redesign on
// the audio thread writes five floats without allocating, and no state is snapped at block ends:
// splitting a signal into blocks cannot change a sample.
struct SectionState
{
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }

    // A non-finite input sample would otherwise ring in the state for good.
    bool isFinite() const noexcept { return std::isfinite (s1) && std::isfinite (s2); }

    float process (const SectionCoefficients& c, float x) noexcept
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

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
void forEachChunk (size_t total, size_t maxChunk, Fn&& fn)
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

    bool started (size_t band) const noexcept { return now[band] && !before[band]; }
};

// The shaping banks' block loop: over chunks no longer than `added`, beforeChunk (start, length)
// runs first; then per channel every active band's addBand (band, channel, input, length) sums its
// change into `added`, which is added to the channel once all bands have read the input.
template <typename BeforeChunk, typename AddBand>
void addBandChanges (juce::dsp::AudioBlock<float>& block, size_t numChannels, std::vector<float>& added,
                     const ActiveBands& active, BeforeChunk&& beforeChunk, AddBand&& addBand)
{
    forEachChunk (block.getNumSamples(), added.size(),
                  [&] (size_t start, size_t length)
                  {
                      beforeChunk (start, length);
                      if (!active.any)
                          return;

                      for (size_t c = 0; c < numChannels; ++c)
                      {
                          float* data = block.getChannelPointer (c) + start;
                          std::fill (added.begin(), added.begin() + (std::ptrdiff_t) length, 0.0f);

                          for (size_t b = 0; b < active.now.size(); ++b)
                              if (active.now[b])
                                  addBand (b, c, data, length);

                          for (size_t i = 0; i < length; ++i)
                              data[i] += added[i];
                      }
                  });
}

// Keeps a stored per-band value inside its range; NaN reads as the neutral value.
inline void storeClamped (bandbank::Values& stored, const bandbank::Values& incoming, float low, float high,
                          float neutral) noexcept
{
    for (size_t b = 0; b < stored.size(); ++b)
        stored[b] = std::isnan (incoming[b]) ? neutral : std::clamp (incoming[b], low, high);
}
} // namespace bandshape
