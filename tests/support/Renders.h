#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Offscreen renders and pixel probes for the editor's drawing tests: no display is needed.
namespace renders
{
inline juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true,
                        juce::SoftwareImageType());
}

// A component with its children as they paint themselves, on a transparent image.
inline juce::Image paint (juce::Component& component)
{
    auto image = blank (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Whatever the drawing does, on a transparent image of the given size.
template <typename Draw>
juce::Image draw (int width, int height, Draw&& drawing)
{
    auto image = blank (width, height);
    juce::Graphics g (image);
    drawing (g);
    return image;
}

inline bool identical (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

inline int maxAlpha (const juce::Image& image)
{
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
    return most;
}

// Pixels lighter than mid-grey: text and highlights on the editor's dark surfaces.
inline int brightPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return count;
}

// The smallest rectangle holding every pixel of at least this alpha; empty when there is none.
inline juce::Rectangle<int> drawnBounds (const juce::Image& image, int minimumAlpha = 1)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= minimumAlpha)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

inline juce::Colour at (const juce::Image& image, juce::Point<float> point)
{
    return image.getPixelAt (juce::roundToInt (point.x), juce::roundToInt (point.y));
}

// Writes a picture for a person to look at; false when the file cannot be written.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// A picture written by the editor's snapshot; invalid when the file is missing or not a PNG.
inline juce::Image readPng (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return {};
    juce::PNGImageFormat png;
    return png.decodeImage (in);
}

// Orange as the value arcs draw it: red well above blue.
inline bool isOrange (juce::Colour c) { return c.getAlpha() > 0x80 && (int) c.getRed() - (int) c.getBlue() > 60; }
} // namespace renders
