#pragma once

#include "params/ValueFormatters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Collects the layout's parameters in call order; every parameter gets version hint 1.
class ParameterListBuilder
{
public:
    // A float on start … end in steps of interval (0 = continuous) showing its value through
    // formatter; when centre > 0 the range is skewed so that centre sits at half travel.
    void addFloat (const juce::String& id, const juce::String& name, float start, float end, float interval,
                   float defaultValue, ValueFormatter formatter, float centre = 0.0f);

    // A continuous, linear float that keeps the framework's own value text.
    void addPlainFloat (const juce::String& id, const juce::String& name, float start, float end, float defaultValue);

    void addBool (const juce::String& id, const juce::String& name, bool defaultValue);

    void addChoice (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                    int defaultIndex);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> takeParameters() { return std::move (params); }

private:
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
};

// The geometric middle of 20 Hz and 20 kHz (√400000 in single precision), the skew centre
// of the full-band frequency controls.
float audioBandCentreHz();
