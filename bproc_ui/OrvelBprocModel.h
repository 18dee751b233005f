#pragma once

#include "bproc/UiBandSnapshot.h"
#include "bproc_ui/BprocUiModel.h"
#include "core/BandWindowLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>

class PlenwickAudioProcessor;

// The band-processor window's model of the plug-in: module values are the numbered per-band
// parameters, previews go to the processor's pending edits (heard from the next block, never
// shown to the host), commits are host change gestures, applied values come from the processor's
// band snapshot and the analyzer reads its scope ring. Made once per processor by bprocModelOf;
// the processor owns it. Message thread only.
class OrvelBprocModel
    : public BprocUi::Model
    , public BandWindowLink
{
public:
    explicit OrvelBprocModel (PlenwickAudioProcessor& owner);

    void closeWindows() override;

    using BprocUi::Model::hasFeature;
    bool hasFeature (int feature, int kind) override;

    float getValue (int kind, int band) override;
    float getParameterValue (int kind, int band) override;
    void setValue (int kind, int band, float value) override;
    void commitBand (int band) override;
    void discardBand (int band) override;
    void resetBand (int band, bool includeMidSide) override;
    void resetAll() override;

    bool getAppliedValue (int kind, int band, float& out) override;
    bool getAppliedHaasDelays (int band, float& leftMs, float& rightMs) override;
    bool hasPerBandHaasDelays() override { return true; }

    bool getHaasPump (int band) override;
    void setHaasPump (int band, bool on) override;
    float getHaasPumpRelease (int band) override;
    void setHaasPumpRelease (int band, float ms) override;
    float getHaasPumpLevel (int band) override;

    float getHaasDelayL (int band) override;
    float getHaasDelayR (int band) override;
    void setRandomizeDelays (bool) override {}

    void copyScopeSamples (float* dest, int count) override;
    int getScopeWritePosition() override;
    double getSampleRate() override;
    int getStateRestoreCount() override;

    // A user's write: looked up by ID, snapped, inside its own change gesture; an unknown ID or a
    // value that is not a number is skipped.
    void setParameter (const juce::String& parameterID, float value);

    // The per-band parameter family of a module kind; empty for the kinds without band values.
    static juce::String bprocKindPrefix (int kind);

    // The millisecond counter that paces the snapshot copies; tests put a clock of their own here.
    std::function<std::uint32_t()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };

    UiBandSnapshot cachedSnapshot{};
    std::uint32_t lastSnapshotMs = 0; // 0: never copied

private:
    float rawValue (const juce::String& parameterID) const;
    juce::RangedAudioParameter* parameter (const juce::String& parameterID) const;
    const UiBandSnapshot& getCachedSnapshot();
    void bindBprocParameterAccessors (std::function<float()>& getter, std::function<void (float)>& setter,
                                      const juce::String& parameterID, float scale);
    int firstActiveBand() const noexcept;
    void setHaasDelayOfActiveBands (const juce::String& prefix, float seconds);

    PlenwickAudioProcessor& processor;
};

// The processor's band-processor window model, made on the first request and kept by the processor
// for its life. Message thread.
OrvelBprocModel& bprocModelOf (PlenwickAudioProcessor& processor);
