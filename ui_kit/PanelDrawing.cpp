/*
 * Paints the chrome that panels share. drawPanelBox stacks two gradients over the same rectangle,
 * then adds hairlines on top. drawPanelTitle sets a colour and an embedded bold font, then fits
 * the text into its area.
 */
#include "ui_kit/PanelDrawing.h"

#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/OrvelPalette.h"

void drawPanelBox (juce::Graphics& g, juce::Rectangle<float> area, bool leftDivider)
{
    const float centreX = area.getCentreX();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0F0F0Fu), centreX, area.getY(),
                                             juce::Colour (0xFF040404u), centreX, area.getBottom(), false));
    g.fillRect (area);
    // This second fill is translucent and fades to fully clear at the top. It lifts the lower part
    // of the first fill without replacing it, so it must come after that fill.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x2E666666u), centreX, area.getBottom(),
                                             juce::Colour (0x00000000u), centreX, area.getY(), false));
    g.fillRect (area);

    g.setColour (OrvelPalette::white (0x0D));
    g.fillRect (area.getX(), area.getY(), area.getWidth(), 1.0f);

    if (leftDivider)
    {
        // A dark column at the left edge and a light one a pixel to its right form a two-pixel
        // divider.
        g.setColour (OrvelPalette::black (0x99));
        g.fillRect (area.getX(), area.getY(), 1.0f, area.getHeight());
        g.setColour (OrvelPalette::white (0x0F));
        g.fillRect (area.getX() + 1.0f, area.getY(), 1.0f, area.getHeight());
    }
}

void drawPanelTitle (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> area, float fontHeight)
{
    g.setColour (OrvelPalette::white (0xEB));
    g.setFont (EmbeddedFonts::sans (fontHeight, true, 0.06f));
    g.drawFittedText (title, area, juce::Justification::centred, 1, 0.0f);
}
