/*
 * Gives the processors-page graph tests a fixture that shows the graph on a chosen tab at a chosen
 * size, feeds the processor hand-made learned curves, and reads the graph's painting back three
 * ways: as drawn text, as an ARGB picture, and as geometry checked for finite coordinates.
 * FiniteGeometryRecorder sits under a juce::Graphics in place of an image context, so each paint
 * call passes through its overrides, which tally the coordinates and then hand the call on to the
 * software renderer so drawing still happens. Tests call show first, since tab and size decide
 * what the graph paints.
 */
#pragma once

#include "panels/processors/PageFixture.h"
#include "support/DrawnText.h"
#include "support/ProcessorProbe.h"

#include <cmath>
#include <vector>

// A software renderer that counts every shape, line and glyph handed to it with a coordinate that
// is not a finite number.
class FiniteGeometryRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Running count of coordinate and matrix values that were NaN or infinite; it is never reset,
    // so each recorder serves one paint pass.
    int nonFinite = 0;
    // Count of noted calls: a rectangle list adds one per rectangle, and a filled path adds two,
    // one for its points and one for its transform.
    int shapes = 0;

    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        // The integer rectangle is widened to floats only to share the check; integer values are
        // always finite, so this adds to shapes alone.
        note ({ (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight() });
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        note ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            note ({ r.getX(), r.getY(), r.getWidth(), r.getHeight() });
        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        std::vector<float> values;
        // Each element contributes all six of the iterator's coordinate fields, whatever the
        // element's kind.
        for (juce::Path::Iterator it (path); it.next();)
            values.insert (values.end(), { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 });
        note (values);
        noteTransform (t);
        LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }
    void drawLine (const juce::Line<float>& line) override
    {
        note ({ line.getStartX(), line.getStartY(), line.getEndX(), line.getEndY() });
        LowLevelGraphicsSoftwareRenderer::drawLine (line);
    }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        // A glyph brings no coordinates of its own here; its position arrives in the transform, so
        // a NaN text position is caught through the matrix.
        noteTransform (t);
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

private:
    void note (const std::vector<float>& values)
    {
        ++shapes;
        for (const float v : values)
            nonFinite += std::isfinite (v) ? 0 : 1;
    }
    void noteTransform (const juce::AffineTransform& t)
    {
        // All six matrix entries are checked, so a NaN scale counts as well as a NaN offset.
        note ({ t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 });
    }
};

// The processors page with its graph at a chosen size, the learned curves set by hand, and the
// graph's pictures read back as glyphs, pixels or geometry.
class GraphFixture : public PageFixture
{
protected:
    ResonancePanel::Graph& graph() { return access.graph(); }

    void show (int tab, int width = 544, int height = 220)
    {
        // The defaults of 544 by 220 are the size the pixel probes in the tests assume, e.g. a
        // middle row at 110.
        page->setTab (tab);
        graph().setSize (width, height);
    }

    // A flat learned spectrum and trend (and side trend) of the given lengths.
    void learn (size_t spectrumPoints = 480, size_t trendPoints = 480, size_t sidePoints = 480, float levelDb = -20.0f)
    {
        // The side trend is written 8 dB below the other two; passing lengths other than 480 lets
        // a test see what the graph does with curves of the wrong length.
        PlenwickAudioProcessorProbe{ *processor }.setResonanceSpectra (std::vector<float> (spectrumPoints, levelDb),
                                                                       std::vector<float> (trendPoints, levelDb),
                                                                       std::vector<float> (sidePoints, levelDb - 8.0f));
    }

    // Each read goes through drawn_text::paint on the current graph, so a read after a parameter
    // change reflects it.
    juce::String textAtHeight (float height) { return drawn_text::paint (graph())->textAtHeight (height); }
    juce::String allText() { return drawn_text::paint (graph())->allText(); }

    juce::Image picture()
    {
        // jmax keeps the image at least 1 by 1, so a graph shown at 0 by 0 still has an image to
        // paint into.
        juce::Image image (juce::Image::ARGB, juce::jmax (graph().getWidth(), 1), juce::jmax (graph().getHeight(), 1),
                           true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The true argument paints at full opacity whatever the component's own alpha.
        graph().paintEntireComponent (g, true);
        return image;
    }

    // Paints the graph at its size and returns the count of non-finite coordinates drawn.
    int nonFiniteCoordinatesDrawn()
    {
        // The image only gives the base renderer somewhere to draw; the counts are all that is
        // kept.
        FiniteGeometryRecorder recorder (juce::Image (juce::Image::ARGB, juce::jmax (graph().getWidth(), 1),
                                                      juce::jmax (graph().getHeight(), 1), true,
                                                      juce::SoftwareImageType()));
        juce::Graphics g (recorder);
        graph().paintEntireComponent (g, true);
        return recorder.nonFinite;
    }

    juce::MouseEvent at (float x, float y, int clicks = 1, bool dragged = false)
    {
        // Events carry the left button; clicks and dragged pass through for double-click and drag
        // cases.
        return testing_support::mouseEventAt (graph(), { x, y }, juce::ModifierKeys::leftButtonModifier, clicks,
                                              dragged);
    }

    // Where the graph draws point i of the RES page.
    juce::Point<float> pointPosition (int i)
    {
        const float w = (float) graph().getWidth(), h = (float) graph().getHeight();
        const float gain = plain ("resGain" + juce::String (i));
        // Gain maps linearly about the middle row, 18 dB reaching 6 pixels short of the edge: at
        // height 220, +18 dB sits at 6, 0 dB at 110 and -6 dB at 110 + 104 × 6 / 18 ≈ 144.7.
        return { ResonancePanel::freqToX (plain ("resFreq" + juce::String (i)), w),
                 h / 2.0f - (h / 2.0f - 6.0f) * gain / 18.0f };
    }
};
