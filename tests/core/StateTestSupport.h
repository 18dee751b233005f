#pragma once

#include "core/PlenwickAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Saving and restoring a processor's state as XML, for the state, listener and timer tests.
namespace state_testing
{
inline std::unique_ptr<juce::XmlElement> saveXml (PlenwickAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

inline void restoreXml (PlenwickAudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The state's parameter element of that ID (nullptr when absent).
inline juce::XmlElement* paramElement (juce::XmlElement& xml, const juce::String& id)
{
    return xml.getChildByAttribute ("id", id);
}

inline void setParamInXml (juce::XmlElement& xml, const juce::String& id, double value)
{
    if (auto* e = paramElement (xml, id))
        e->setAttribute ("value", value);
}

inline float raw (const PlenwickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

inline int matchProfileChoice (const PlenwickAudioProcessor& p)
{
    return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("matchProfile"))->getIndex();
}

// A MatchProfileFile text; valid with a name and 480 curve points.
inline juce::String matchProfileJson (const juce::String& name, int points)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("matchProfile", 1);
    object->setProperty ("name", name);
    juce::Array<juce::var> curve;
    for (int i = 0; i < points; ++i)
        curve.add (-0.01 * i);
    object->setProperty ("curveDb", curve);
    object->setProperty ("topHz", 16000.0);
    return juce::JSON::toString (juce::var (object), true);
}
} // namespace state_testing
