#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's typefaces, built from the font files linked into the plug-in. JUCE 7.0.5 on Linux
// picks its default sans from whatever is installed (Liberation Sans before DejaVu Sans, or what
// JUCE_FONT_PATH names) and draws a name it does not find without its bold, so the editor never
// asks the system: every face it draws comes from here.
//   DejaVu Sans regular and bold: all editor text, whatever name a font carries;
//   Open Sans Regular and Semibold: "Segoe UI" and "Segoe UI Semibold" (or "Segoe UI" bold);
//   Liberation Mono: "Courier New" and the default monospaced name.
// Message thread only; the typefaces live until JUCE shuts down.
namespace EmbeddedFonts
{
enum class Face
{
    sans,
    sansBold,
    segoe,
    segoeSemibold,
    courier
};

juce::Typeface::Ptr typeface (Face);

// The embedded face that stands in for a font's name and style.
juce::Typeface::Ptr typefaceFor (const juce::Font&);

// The font drawn with its embedded stand-in, keeping height, horizontal scale, kerning and underline.
juce::Font embedded (const juce::Font&);

// The editor's sans at a height, with an extra kerning factor.
juce::Font sans (float height, bool bold = false, float kerningFactor = 0.0f);

// While one of these lives, fonts made by name anywhere in the plug-in (pop-up menus, text editors,
// alert windows, controls drawn by JUCE's own look-and-feel) resolve to the embedded faces: the
// process's default look-and-feel, which JUCE asks for every typeface, is one that answers with
// them. The editor holds one; several editors share it, and the last one gone restores the default
// that was there before.
class DefaultScope
{
public:
    DefaultScope();
    ~DefaultScope();

private:
    struct Installed;
    juce::SharedResourcePointer<Installed> installed;

    JUCE_DECLARE_NON_COPYABLE (DefaultScope)
};
} // namespace EmbeddedFonts
