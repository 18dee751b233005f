#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// What text a drawing put on screen, read back from the glyphs it drew: a software renderer that
// notes every glyph with its font. Blanks are never drawn, so they never show up.
namespace drawn_text
{
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back ({ getFont(), glyphNumber });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    // The characters drawn in fonts of this height, in drawing order.
    juce::String textAtHeight (float height) const
    {
        juce::String text;
        for (const auto& glyph : glyphs)
            if (std::abs (glyph.font.getHeight() - height) < 0.01f)
                text << characterOf (glyph);
        return text;
    }

    // Every character drawn, in drawing order.
    juce::String allText() const
    {
        juce::String text;
        for (const auto& glyph : glyphs)
            text << characterOf (glyph);
        return text;
    }

private:
    struct Glyph
    {
        juce::Font font;
        int number;
    };

    static juce::String characterOf (const Glyph& glyph)
    {
        const juce::String candidates ("0123456789+-.:%\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        auto typeface = glyph.font.getTypefacePtr();
        for (auto p = candidates.getCharPointer(); !p.isEmpty(); ++p)
        {
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (juce::String::charToString (*p), numbers, offsets);
            if (numbers.size() == 1 && numbers[0] == glyph.number)
                return juce::String::charToString (*p);
        }
        return "?";
    }

    std::vector<Glyph> glyphs;
};

// A component and its children painted onto a transparent image, with the glyphs noted.
inline std::unique_ptr<GlyphRecorder> paint (juce::Component& component)
{
    auto recorder = std::make_unique<GlyphRecorder> (
        juce::Image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1),
                     true, juce::SoftwareImageType()));
    juce::Graphics g (*recorder);
    component.paintEntireComponent (g, true);
    return recorder;
}
} // namespace drawn_text
