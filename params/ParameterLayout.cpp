#include "params/ParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "vibeAmount", 1 }, "Orvel Brask Amount",
                                                                   juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    return { params.begin(), params.end() };
}
