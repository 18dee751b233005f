#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// The module panels of the processors page's last five pages and the de-esser's, as places held
// for them: each takes the processor and fills the bounds the page gives it, with no controls yet.
class ModulePanelStandIn : public juce::Component
{
public:
    ModulePanelStandIn (PlenwickAudioProcessor&, const juce::String& name);

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the controls to come

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanelStandIn)
};

class AlphaCompPanel : public ModulePanelStandIn
{
public:
    explicit AlphaCompPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "AlphaCompPanel")
    {
    }
};

class ReverseVerbPanel : public ModulePanelStandIn
{
public:
    explicit ReverseVerbPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "ReverseVerbPanel")
    {
    }

    // On the processors page the panel hides its collapse button and its de-esser section.
    void setEmbedded (bool shouldBeEmbedded) { embedded = shouldBeEmbedded; }
    bool isEmbedded() const noexcept { return embedded; }

private:
    bool embedded = false;
};

class DeEsserPanel : public ModulePanelStandIn
{
public:
    explicit DeEsserPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "DeEsserPanel")
    {
    }
};

class AirPanel : public ModulePanelStandIn
{
public:
    explicit AirPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "AirPanel")
    {
    }
};

class SweepPanel : public ModulePanelStandIn
{
public:
    explicit SweepPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "SweepPanel")
    {
    }
};

class MaxPanel : public ModulePanelStandIn
{
public:
    explicit MaxPanel (PlenwickAudioProcessor& p)
        : ModulePanelStandIn (p, "MaxPanel")
    {
    }
};
