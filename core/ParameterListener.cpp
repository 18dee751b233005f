// The parameter listener: the VIBE and Analog EQ macro modes that keep their parameters consistent.

#include "core/PlenwickAudioProcessor.h"

namespace
{
juce::String numbered (const char* prefix, int index) { return juce::String (prefix) + juce::String (index); }
} // namespace

void PlenwickAudioProcessor::applyMacroStartup()
{
    const juce::ScopedValueSetter<bool> echo (echoingParameter, true);

    // Stacked mode restores the current VIBE preset's own amount (and, in auto mode, the
    // automatic amounts); both need the VIBE library, which is still empty here.
    if (isOn ("stackedMode"))
    {
        const int preset = (int) rawValue ("presetIndex", 0.0f);
        if (juce::isPositiveAndBelow (preset, (int) vibePresetAmounts.size()))
            setParameterFromProcessor ("vibeAmount", vibePresetAmounts[(size_t) preset]);
    }

    // The knobs always follow the stored row of the current Analog EQ preset; with no row
    // stored yet that is the middle of each knob.
    const int aeq = (int) rawValue ("aeqPresetIndex", 0.0f);
    std::array<float, 12> row{};
    if (juce::isPositiveAndBelow (aeq, (int) aeqPresetKnobRows.size()))
        row = aeqPresetKnobRows[(size_t) aeq];

    for (int k = 0; k < 12; ++k)
        setParameterFromProcessor (numbered ("aeqKnob", k), row[(size_t) k]);
}

void PlenwickAudioProcessor::parameterChanged (const juce::String&, float)
{
    if (loadingState || echoingParameter)
        return;
}
