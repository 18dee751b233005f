#pragma once

#include "bproc/BprocKind.h"
#include "dsp/BandGrid.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// What a model offers; the kind matters only for KindSupported (the window passes -1 otherwise).
enum class BprocFeature : int
{
    KindSupported,
    BypassPill,
    SoloPill,
    MonoInputPill,
    PerBandSolo,
    SidechainTargetDrag,
    BandEdgeEditing,
    PerBandHaasDelays
};

// The interface between the band-processor window and whatever owns the 21-band processor. The
// views reach band values, previews, applied values, the Haas pumps, the scope and state restores
// only through it. One model outlives many windows, so it also carries the window's small shared
// state. Message thread only.
namespace BprocUi
{
class Model
{
public:
    static constexpr int numBands = numGridBands;
    static constexpr int numModuleKinds = numBprocModuleKinds;

    virtual ~Model() = default;

    // Module kinds are band values: previewed (heard at once, host unaware) until committed.
    // Q, BandFrequency and SidechainTarget are stored at once.
    virtual bool hasFeature (int feature, int kind);
    bool hasFeature (BprocFeature feature, int kind = -1) { return hasFeature ((int) feature, kind); }
    virtual float getValue (int kind, int band) = 0;
    virtual float getParameterValue (int kind, int band) = 0;
    virtual void setValue (int kind, int band, float value) = 0;
    virtual void commitBand (int band) = 0;
    virtual void discardBand (int band) = 0;
    virtual void resetBand (int band, bool includeMidSide) = 0;
    virtual void resetAll() = 0;

    // What the processor really applies, for drawing; false when the kind is not metered or the
    // band has no audible Haas.
    virtual bool getAppliedValue (int kind, int band, float& out);
    virtual bool getAppliedHaasDelays (int band, float& leftMs, float& rightMs);
    virtual bool hasPerBandHaasDelays();

    // The Haas pump of a band; releases in ms.
    virtual bool getHaasPump (int band);
    virtual void setHaasPump (int band, bool on);
    virtual float getHaasPumpRelease (int band);
    virtual void setHaasPumpRelease (int band, float ms);
    virtual float getHaasPumpLevel (int band);
    virtual float getHaasPumpReleaseMin();
    virtual float getHaasPumpReleaseMax();
    virtual float getHaasPumpReleaseDefault();

    // A band's stored delays, seconds.
    virtual float getHaasDelayL (int band) = 0;
    virtual float getHaasDelayR (int band) = 0;
    virtual void setRandomizeDelays (bool on) = 0;

    // The newest count scope samples, oldest first; the position grows by every sample written
    // (it wraps: compare it only for inequality).
    virtual void copyScopeSamples (float* dest, int count) = 0;
    virtual int getScopeWritePosition() = 0;
    virtual double getSampleRate() = 0;

    // Changes on every state restore; the window reloads its controls when it sees a new value.
    virtual int getStateRestoreCount() = 0;

    // Single settings. An empty getter reads as 0 or false; an empty setter is never called.
    std::function<float()> detectQGetter;
    std::function<void (float)> detectQSetter;
    std::function<float()> targetQGetter;
    std::function<void (float)> targetQSetter;
    std::function<float()> fillReleaseGetter;
    std::function<void (float)> fillReleaseSetter;
    std::function<float()> haasDelayLGetter;
    std::function<void (float)> haasDelayLSetter;
    std::function<float()> haasDelayRGetter;
    std::function<void (float)> haasDelayRSetter;
    std::function<float()> reverbTimeGetter;
    std::function<void (float)> reverbTimeSetter;
    std::function<float()> satCrossoverGetter;
    std::function<void (float)> satCrossoverSetter;
    std::function<bool()> fillDriveGetter;
    std::function<void (bool)> fillDriveSetter;
    std::function<bool()> randomizeDelaysGetter;
    std::function<void (bool)> randomizeDelaysSetter;
    std::function<bool()> bypassGetter;
    std::function<void (bool)> bypassSetter;
    std::function<bool()> soloGetter;
    std::function<void (bool)> soloSetter;
    std::function<bool()> monoInputGetter;
    std::function<void (bool)> monoInputSetter;
    std::function<unsigned()> soloMaskGetter;
    std::function<void (unsigned)> soloMaskSetter;

    // The window's shared state: survives closing and reopening the window, never saved.
    juce::String currentModule{ "EQ" };
    int adjustRangeDb = 6;
    bool flatView = false;
    bool lockFrequencies = false;
    int analyzerColour = 0;
    std::uint32_t activeBandMask = 0; // bit b: band b takes the Haas delay sliders; 0 = every band

    // The module key of a module kind ("EQ" .. "SAT"), empty for any other number.
    static juce::String moduleKey (int kind);

    // An accessor read as the views read it: empty reads 0 or false.
    template <typename Result>
    static Result read (const std::function<Result()>& getter)
    {
        return getter ? getter() : Result{};
    }

    // An accessor written as the views write it: an empty setter is skipped.
    template <typename Value>
    static void write (const std::function<void (Value)>& setter, Value value)
    {
        if (setter)
            setter (value);
    }
};
} // namespace BprocUi
