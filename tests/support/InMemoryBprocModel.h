/*
 * Values for module kinds pass through a preview layer: setValue writes to preview and sets the
 * band's bit in previewMask, getValue prefers a flagged preview, and commitBand or discardBand
 * settle it. Kinds from numModuleKinds up to numKinds skip the preview and go straight to stored.
 * The scope, sample rate, restore count and Haas delays are plain fields the test sets.
 */
#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <array>
#include <cstdint>
#include <vector>

// A band-processor model with no processor behind it: stored and previewed values in arrays, a
// scope of its own and a restore counter the test bumps. It keeps the base class's defaults for
// everything optional, so the views meet a model that has only what the interface requires.
class InMemoryBprocModel : public BprocUi::Model
{
public:
    static constexpr int numKinds = 15;

    float getValue (int kind, int band) override
    {
        // Example: after setValue (2, 3, 0.5f), bit 3 of previewMask[2] is set, so getValue (2, 3)
        // gives 0.5 while getParameterValue (2, 3) still gives the stored value.
        if (kind < numModuleKinds && (previewMask[(size_t) kind] >> band & 1u) != 0)
            return preview[(size_t) kind][(size_t) band];
        return getParameterValue (kind, band);
    }

    float getParameterValue (int kind, int band) override
    {
        // Kinds at or past numKinds read as 0 here rather than indexing stored.
        if (kind >= numModuleKinds)
            return kind < numKinds ? stored[(size_t) kind][(size_t) band] : 0.0f;
        return stored[(size_t) kind][(size_t) band];
    }

    void setValue (int kind, int band, float value) override
    {
        if (kind < numModuleKinds)
        {
            preview[(size_t) kind][(size_t) band] = value;
            previewMask[(size_t) kind] |= 1u << band;
        }
        else if (kind < numKinds)
        {
            stored[(size_t) kind][(size_t) band] = value;
        }
    }

    // Each previewed kind counts as one commit; the band's bits are cleared afterwards, so later
    // reads fall back to stored.
    void commitBand (int band) override
    {
        for (int kind = 0; kind < numModuleKinds; ++kind)
            if ((previewMask[(size_t) kind] >> band & 1u) != 0)
            {
                stored[(size_t) kind][(size_t) band] = preview[(size_t) kind][(size_t) band];
                ++commits;
            }
        discardBand (band);
    }

    void discardBand (int band) override
    {
        for (auto& mask : previewMask)
            mask &= ~(1u << band);
    }

    void resetBand (int band, bool includeMidSide) override
    {
        for (int kind = 0; kind < numModuleKinds; ++kind)
        {
            const bool midOrSide = kind == (int) BprocKind::EqMid || kind == (int) BprocKind::EqSide
                                   || kind == (int) BprocKind::CompMid || kind == (int) BprocKind::CompSide;
            if (midOrSide && !includeMidSide)
                continue;
            // Wide resets to 1, every other kind to 0; the pending preview for the band is dropped
            // too.
            stored[(size_t) kind][(size_t) band] = kind == (int) BprocKind::Wide ? 1.0f : 0.0f;
            previewMask[(size_t) kind] &= ~(1u << band);
        }
    }

    void resetAll() override
    {
        for (int band = 0; band < numBands; ++band)
            resetBand (band, true);
    }

    float getHaasDelayL (int band) override { return delayL[(size_t) band]; }
    float getHaasDelayR (int band) override { return delayR[(size_t) band]; }
    // Records each call in order, for the test to inspect.
    void setRandomizeDelays (bool on) override { randomizeCalls.push_back (on); }

    // The newest count samples of scope, oldest first, zeros before its start.
    void copyScopeSamples (float* dest, int count) override
    {
        const int available = (int) scope.size();
        for (int i = 0; i < count; ++i)
        {
            // With 3 scope samples and count 5, at runs from -2 to 2, giving 0, 0, scope[0],
            // scope[1], scope[2].
            const int at = available - count + i;
            dest[i] = at >= 0 ? scope[(size_t) at] : 0.0f;
        }
    }
    int getScopeWritePosition() override { return scopePosition; }
    double getSampleRate() override { return sampleRate; }
    int getStateRestoreCount() override { return restoreCount; }

    std::array<std::array<float, numBands>, numKinds> stored{};
    std::array<std::array<float, numBands>, numModuleKinds> preview{};
    std::array<std::uint32_t, numModuleKinds> previewMask{};
    std::array<float, numBands> delayL{}, delayR{};
    std::vector<bool> randomizeCalls;
    int commits = 0;
    std::vector<float> scope;
    int scopePosition = 0;
    double sampleRate = 48000.0;
    int restoreCount = 0;
};
