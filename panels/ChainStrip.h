#pragma once

#include "core/ChainOrder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class PlenwickAudioProcessor;

// The processors page's band of tiles: the chain modules in the order the processor runs them,
// then the fixed MAX tile. Clicking a tile opens its page, dragging one reorders the chain and
// its dot switches the module on or off.
class ChainStrip : public juce::Component
{
public:
    explicit ChainStrip (PlenwickAudioProcessor&);

    // The number the MAX tile stands for: the maximizer, which is not one of the chain's slots.
    static constexpr int maxModule = numChainModules;

    // Called with the module number of a clicked tile (13 for MAX).
    std::function<void (int)> onModuleClicked;

    void setSelectedModule (int module);
    int getSelectedModule() const noexcept { return selectedModule; }

    // Kept by the page's timer, which repaints the strip when the order or an enable changes.
    std::uint64_t chainOrderHash = 0;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Geometry, for the page and for tests. A cell of the 7 x 2 grid: tile positions 0..12, then
    // the MAX cell (position 13). The first tile position whose cell holds the point, else -1.
    juce::Rectangle<int> cellBounds (int position) const noexcept;
    juce::Point<float> dotCentre (int position) const noexcept;
    int tileAt (juce::Point<float> point) const noexcept;

    bool isDragging() const noexcept { return dragging; }
    int getDropTarget() const noexcept { return dropTarget; }

    // How often the strip painted itself, to check what makes it repaint.
    int getPaintCount() const noexcept { return paintCount; }

private:
    ChainOrderList getOrder() const noexcept;
    bool isModuleEnabled (int module) const;
    void toggleModuleEnabled (int module);
    bool onDot (int position, juce::Point<float> point) const noexcept;
    void drawTile (juce::Graphics&, juce::Rectangle<float> area, int position, int module, bool lifted) const;

    PlenwickAudioProcessor& processor;
    int selectedModule = 1;

    // The gesture: tile positions, -1 for none.
    int pressedTile = -1;
    int dragSource = -1;
    int dropTarget = -1;
    bool dragging = false;
    bool maxClickPending = false;
    juce::Point<float> pressPosition, dragPosition;
    int paintCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainStrip)
};

// The hash the page's timer compares with the strip's: the chain order, then each module's enable
// switch and the maximizer's.
std::uint64_t computeChainStripHash (PlenwickAudioProcessor&);
