#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class PlenwickAudioProcessor;

// The processors page's band of tiles: the chain modules in the order the processor runs them,
// then the fixed MAX tile. Clicking a tile opens its page, dragging one reorders the chain and
// its dot switches the module on or off. For now it only keeps the highlighted module.
class ChainStrip : public juce::Component
{
public:
    explicit ChainStrip (PlenwickAudioProcessor&);

    // Called with the module number of a clicked tile (13 for MAX).
    std::function<void (int)> onModuleClicked;

    void setSelectedModule (int module);
    int getSelectedModule() const noexcept { return selectedModule; }

    // Kept by the page's timer, which repaints the strip when the order or an enable changes.
    std::uint64_t chainOrderHash = 0;

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the tiles to come
    int selectedModule = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainStrip)
};

// The hash the page's timer compares with the strip's: the chain order, then each module's enable
// switch and the maximizer's.
std::uint64_t computeChainStripHash (PlenwickAudioProcessor&);
