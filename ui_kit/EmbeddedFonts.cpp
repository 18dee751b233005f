/*
 * Loads each embedded font file into a typeface on first request and keeps it in a singleton that
 * JUCE deletes at shut-down, so later requests for the same face return the same object. Font
 * requests are mapped by name and style onto one of five faces. A font can also be rebuilt on its
 * mapped face. A shared scope swaps the process default look-and-feel for one whose typeface
 * lookup uses that mapping, and it clears JUCE's typeface cache on the way in and out.
 */
#include "ui_kit/EmbeddedFonts.h"

#include <OrvelFontData.h>

namespace EmbeddedFonts
{
namespace
{
// Built on first use and released with JUCE's other shut-down objects, before FreeType itself.
class Typefaces : private juce::DeletedAtShutdown
{
public:
    Typefaces() = default;
    // Resets the singleton's instance pointer when JUCE deletes this object at shut-down, so a
    // later getInstance builds a fresh object instead of handing back the deleted one.
    ~Typefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (Face face)
    {
        // The enum value indexes the array directly, so the array needs one slot per enumerator;
        // each slot stays null until its face is first asked for.
        auto& slot = faces[static_cast<size_t> (face)];
        if (slot == nullptr)
            slot = load (face);
        return slot;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Typefaces)

private:
    static juce::Typeface::Ptr load (Face face)
    {
        switch (face)
        {
            case Face::sans: return fromData (OrvelFontData::DejaVuSans_ttf, OrvelFontData::DejaVuSans_ttfSize);
            case Face::sansBold:
                return fromData (OrvelFontData::DejaVuSansBold_ttf, OrvelFontData::DejaVuSansBold_ttfSize);
            case Face::segoe:
                return fromData (OrvelFontData::OpenSansRegular_ttf, OrvelFontData::OpenSansRegular_ttfSize);
            case Face::segoeSemibold:
                return fromData (OrvelFontData::OpenSansSemibold_ttf, OrvelFontData::OpenSansSemibold_ttfSize);
            case Face::courier:
                return fromData (OrvelFontData::LiberationMonoRegular_ttf,
                                 OrvelFontData::LiberationMonoRegular_ttfSize);
        }
        // Reached only for a value outside the named enumerators, which falls back to the regular
        // sans.
        return fromData (OrvelFontData::DejaVuSans_ttf, OrvelFontData::DejaVuSans_ttfSize);
    }

    static juce::Typeface::Ptr fromData (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    std::array<juce::Typeface::Ptr, 5> faces;
};

JUCE_IMPLEMENT_SINGLETON (Typefaces)

bool isBoldStyle (const juce::String& style)
{
    return style.containsIgnoreCase ("Bold") || style.containsIgnoreCase ("Semibold")
           || style.containsIgnoreCase ("Black") || style.containsIgnoreCase ("Heavy");
}

// JUCE answers every typeface request through the default look-and-feel; this one answers with
// the embedded faces and draws like JUCE's own otherwise.
class FontsOnlyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override { return typefaceFor (font); }
};
} // namespace

juce::Typeface::Ptr typeface (Face face) { return Typefaces::getInstance()->get (face); }

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const bool bold = font.isBold() || isBoldStyle (font.getTypefaceStyle());

    // Tested before the monospaced names, so any name starting with "Segoe UI" maps to Open Sans:
    // "Segoe UI Semibold", or "Segoe UI" with bold set or a bold style word, gives the semibold
    // face, and plain "Segoe UI" gives the regular one.
    if (name.startsWithIgnoreCase ("Segoe UI"))
        return typeface (bold || name.containsIgnoreCase ("Semibold") ? Face::segoeSemibold : Face::segoe);
    if (name.equalsIgnoreCase ("Courier New") || name == juce::Font::getDefaultMonospacedFontName())
        return typeface (Face::courier);
    // Every other name, unknown ones included, falls to DejaVu Sans, bold or regular by the flag
    // and style words above.
    return typeface (bold ? Face::sansBold : Face::sans);
}

juce::Font embedded (const juce::Font& font)
{
    // Boldness is already carried by the chosen face, so only size and spacing properties and
    // underline are copied across.
    juce::Font result (typefaceFor (font));
    result.setHeight (font.getHeight());
    result.setHorizontalScale (font.getHorizontalScale());
    result.setExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}

juce::Font sans (float height, bool bold, float kerningFactor)
{
    juce::Font result (typeface (bold ? Face::sansBold : Face::sans));
    result.setHeight (height);
    result.setExtraKerningFactor (kerningFactor);
    return result;
}

struct DefaultScope::Installed
{
    // The shared pointer builds this with the first DefaultScope and destroys it with the last;
    // previous is a weak reference, so it reads null if the earlier default is deleted meanwhile.
    Installed()
        : previous (&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Faces found before by name would otherwise stay cached.
        juce::Typeface::clearTypefaceCache();
    }

    ~Installed()
    {
        // Restores the earlier default only while ours is still installed, so a look-and-feel made
        // default by other code after us is left in place.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel (previous.get());
        // Drops the typefaces resolved through our look-and-feel, so names are looked up again
        // under the restored default.
        juce::Typeface::clearTypefaceCache();
    }

    FontsOnlyLookAndFeel lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previous;
};

DefaultScope::DefaultScope() = default;
DefaultScope::~DefaultScope() = default;
} // namespace EmbeddedFonts
