/*
 * Draws the processor's chain as a 7 x 2 grid of tiles, the last cell holding MAX, and turns mouse
 * gestures into chain changes. mouseDown records the press and either toggles an enable parameter
 * at once (press on a dot) or arms a click. mouseDrag makes a press that moves 6 px or more into a
 * drag with a drop target. mouseUp then reorders through setChainOrder or reports a click through
 * onModuleClicked. computeChainStripHash folds the same order and enable values into one number.
 */
#include "panels/ChainStrip.h"

#include "core/PlenwickAudioProcessor.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/OrvelPalette.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiSymbols.h"

#include <vector>

namespace
{
constexpr int chainColumns = 7;
constexpr int dragThresholdPx = 6;
constexpr float dotDiameter = 9.0f;
constexpr float dotGlowDiameter = 14.0f;
// The hit square is 17 px, wider than the 9 px dot, so a press just beside the dot still toggles
// it.
constexpr float dotHitSize = 17.0f;
constexpr float dotOffsetX = 24.0f;

// Colours, their bytes rounded from the design's float components with ties to even.
constexpr juce::uint32 selectedBody = 0xD93373D9;  // 0.2, 0.45, 0.85, 0.85
constexpr juce::uint32 insertionMark = 0xE659BFFF; // 0.35, 0.75, 1.0, 0.9
constexpr juce::uint32 dotGlow = 0x5933FF8C;       // 0.2, 1.0, 0.55, 0.35
constexpr juce::uint32 dotOn = 0xFF40F28C;         // 0.25, 0.95, 0.55, 1.0
constexpr juce::uint32 dotOff = 0xE6595959;        // 0.35, 0.35, 0.35, 0.9
constexpr juce::uint8 liftedBodyAlpha = 0x29;      // 0.16
constexpr juce::uint8 bodyAlpha = 0x12;            // 0.07
constexpr juce::uint8 liftedOutlineAlpha = 0x99;   // 0.6
constexpr juce::uint8 positionAlpha = 0x59;        // 0.35
constexpr juce::uint8 labelAlpha = 0xD9;           // 0.85

// MAX has its own switch; for other modules an empty ID makes the callers treat the module as off
// and leave it unswitched.
juce::String enableParamIdOf (int module)
{
    return module == ChainStrip::maxModule ? juce::String ("maxEnabled") : chainModuleEnableParamId (module);
}
} // namespace

ChainStrip::ChainStrip (PlenwickAudioProcessor& p)
    : processor (p)
{
}

void ChainStrip::setSelectedModule (int module)
{
    selectedModule = module;
    repaint();
}

juce::Rectangle<int> ChainStrip::cellBounds (int position) const noexcept
{
    // Integer cells: width 700 and height 80 give 100 x 40; position 9 lands in column 2, row 1,
    // at (200, 40). Any position from numChainModules up maps to the last cell of row 1, the MAX
    // cell.
    const int cw = getWidth() / chainColumns;
    const int ch = getHeight() / 2;
    if (position >= numChainModules)
        return { cw * (chainColumns - 1), ch, cw, ch };
    return { cw * (position % chainColumns), ch * (position / chainColumns), cw, ch };
}

juce::Point<float> ChainStrip::dotCentre (int position) const noexcept
{
    const auto cell = cellBounds (position);
    // The dot sits 24 px in from the cell's left edge, at its integer half height.
    return { (float) cell.getX() + dotOffsetX, (float) cell.getY() + (float) (cell.getHeight() / 2) };
}

int ChainStrip::tileAt (juce::Point<float> point) const noexcept
{
    // Only chain tiles are searched, so a point in the MAX cell also gives -1; mouseDown tests
    // that cell separately.
    for (int p = 0; p < numChainModules; ++p)
        if (cellBounds (p).toFloat().contains (point))
            return p;
    return -1;
}

bool ChainStrip::onDot (int position, juce::Point<float> point) const noexcept
{
    return juce::Rectangle<float> (dotHitSize, dotHitSize).withCentre (dotCentre (position)).contains (point);
}

// Read fresh on each call, so an order changed elsewhere shows at the next paint or gesture.
ChainOrderList ChainStrip::getOrder() const noexcept { return processor.getChainOrder(); }

bool ChainStrip::isModuleEnabled (int module) const
{
    const auto id = enableParamIdOf (module);
    if (id.isEmpty())
        return false;
    return ParameterBindings::readPlain (processor.apvts, id) > 0.5f;
}

void ChainStrip::toggleModuleEnabled (int module)
{
    const auto id = enableParamIdOf (module);
    if (id.isEmpty())
        return;
    // Writes the opposite of the value read now: anything above 0.5 becomes 0, anything else 1.
    ParameterBindings::writePlain (processor.apvts, id, isModuleEnabled (module) ? 0.0f : 1.0f,
                                   ParameterBindings::Gesture::none);
    repaint();
}

void ChainStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.position;
    pressPosition = point;
    pressedTile = tileAt (point);
    dragging = false;
    // Every press clears the last gesture's state first.
    maxClickPending = false;

    // A press outside every chain tile is MAX or empty space: MAX's dot toggles its switch at
    // once, the rest of its cell arms a click for mouseUp. pressedTile stays -1 there, so MAX is
    // never dragged.
    if (pressedTile < 0)
    {
        if (cellBounds (maxModule).toFloat().contains (point))
        {
            if (onDot (maxModule, point))
                toggleModuleEnabled (maxModule);
            else
                maxClickPending = true;
        }
        return;
    }

    if (onDot (pressedTile, point))
    {
        // The position maps through the current order to its module before toggling.
        toggleModuleEnabled (getOrder()[(size_t) pressedTile]);
        pressedTile = -1; // the release does nothing more
    }
}

void ChainStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedTile < 0)
        return;

    if (!dragging)
    {
        // Measured from the press we saw, so a few pixels of hand tremor stay a click.
        if (juce::roundToInt (pressPosition.getDistanceFrom (e.position)) < dragThresholdPx)
            return;
        dragging = true;
        dragSource = pressedTile;
        dropTarget = dragSource;
    }

    dragPosition = e.position;
    const int over = tileAt (e.position);
    // Over a gap or the MAX cell the previous target is kept, so a drop there lands where the tile
    // last hovered.
    if (over >= 0)
        dropTarget = over;
    repaint();
}

void ChainStrip::mouseUp (const juce::MouseEvent&)
{
    if (maxClickPending)
    {
        maxClickPending = false;
        if (onModuleClicked)
            onModuleClicked (maxModule);
        return;
    }

    if (pressedTile < 0)
        return;

    if (dragging)
    {
        // Example: order A B C D, dragSource 0, dropTarget 2; erasing gives B C D and inserting at
        // 2 gives B C A D, so A ends at the target position. dropTarget comes from tileAt, so it
        // is at most the last chain position and the insert stays in range.
        if (dragSource != dropTarget)
        {
            const auto current = getOrder();
            std::vector<int> order (current.begin(), current.end());
            const int moved = order[(size_t) dragSource];
            order.erase (order.begin() + dragSource);
            order.insert (order.begin() + dropTarget, moved);

            ChainOrderList reordered{};
            std::copy (order.begin(), order.end(), reordered.begin());
            // Built from the processor's own order, so always a permutation; the strip shows
            // whatever order the processor holds afterwards.
            processor.setChainOrder (reordered);
        }
        dragging = false;
        repaint();
    }
    else if (onModuleClicked)
    {
        onModuleClicked (getOrder()[(size_t) pressedTile]);
    }

    pressedTile = -1;
}

void ChainStrip::paint (juce::Graphics& g)
{
    ++paintCount;
    const auto order = getOrder();

    // The dragged tile's own cell is left empty; it is drawn last, under the pointer, so it sits
    // above every other tile.
    for (int p = 0; p < numChainModules; ++p)
        if (!(dragging && p == dragSource))
            drawTile (g, cellBounds (p).toFloat(), p, order[(size_t) p], false);

    drawTile (g, cellBounds (maxModule).toFloat(), maxModule, maxModule, false);

    if (dragging)
    {
        const int cw = getWidth() / chainColumns;
        const int ch = getHeight() / 2;
        g.setColour (juce::Colour (insertionMark));
        // A 3 px bar just left of the target cell's left edge, inset 2 px at top and bottom.
        g.fillRect ((float) (cw * (dropTarget % chainColumns) - 2), (float) (ch * (dropTarget / chainColumns) + 2),
                    3.0f, (float) (ch - 4));

        const auto lifted = juce::Rectangle<float> ((float) cw, (float) ch).withCentre (dragPosition);
        drawTile (g, lifted, dragSource, order[(size_t) dragSource], true);
    }
}

void ChainStrip::drawTile (juce::Graphics& g, juce::Rectangle<float> area, int position, int module, bool lifted) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Selection compares module numbers, not positions, so the highlight follows a module through
    // reorders.
    const bool selected = module == selectedModule;
    const bool isMax = module == maxModule;

    const juce::Rectangle<float> body (x + 2.0f, y + 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));
    g.setColour (selected ? juce::Colour (selectedBody) : OrvelPalette::white (lifted ? liftedBodyAlpha : bodyAlpha));
    g.fillRoundedRectangle (body, 4.0f);
    if (lifted)
    {
        g.setColour (OrvelPalette::white (liftedOutlineAlpha));
        g.drawRoundedRectangle (body, 4.0f, 1.2f);
    }

    g.setColour (OrvelPalette::white (positionAlpha));
    g.setFont (EmbeddedFonts::sans (8.5f));
    // Positions are shown counting from 1; MAX shows a triangle instead.
    g.drawText (isMax ? UiSymbols::rightTriangle() : juce::String (position + 1),
                juce::Rectangle<float> (x + 5.0f, y + 2.0f, 12.0f, juce::jmax (0.0f, h - 4.0f)),
                juce::Justification::centredLeft, true);

    // The dot sits where the cell's own dot does, also for a lifted tile.
    const juce::Point<float> dot (x + dotOffsetX, y + (float) ((int) h / 2));
    if (isModuleEnabled (module))
    {
        g.setColour (juce::Colour (dotGlow));
        g.fillEllipse (juce::Rectangle<float> (dotGlowDiameter, dotGlowDiameter).withCentre (dot));
        g.setColour (juce::Colour (dotOn));
    }
    else
    {
        g.setColour (juce::Colour (dotOff));
    }
    g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (dot));

    g.setColour (selected ? juce::Colours::white : OrvelPalette::white (labelAlpha));
    g.setFont (EmbeddedFonts::sans (10.5f, true));
    g.drawFittedText (isMax ? juce::String ("MAX") : chainModuleLabel (module),
                      juce::Rectangle<int> (juce::roundToInt (x + 36.0f), juce::roundToInt (y + 2.0f),
                                            juce::roundToInt (juce::jmax (0.0f, w - 38.0f)),
                                            juce::roundToInt (juce::jmax (0.0f, h - 4.0f))),
                      juce::Justification::centredLeft, 1, 0.0f);
}

// Starts at 17 and folds each value in as h * 31 + v: an order beginning 3, 0 gives 17 * 31 + 3 =
// 530, then 530 * 31 + 0 = 16430. Then comes a 0 or 1 per module in module number order, not chain
// order, and MAX's last.
std::uint64_t computeChainStripHash (PlenwickAudioProcessor& processor)
{
    // Unsigned arithmetic: the hash wraps by design.
    std::uint64_t h = 17;
    for (int module : processor.getChainOrder())
        h = h * 31u + (std::uint64_t) module;

    const auto enabled = [&processor] (const juce::String& id) -> std::uint64_t
    { return ParameterBindings::readPlain (processor.apvts, id) > 0.5f ? 1u : 0u; };
    for (int module = 0; module < numChainModules; ++module)
        h = h * 31u + enabled (chainModuleEnableParamId (module));
    return h * 31u + enabled ("maxEnabled");
}
