/*
 * Watches a request file for the open editor and answers with page changes, column hiding and
 * snapshots made of a PNG and a text description. A Probe is stored as a reference-counted
 * property of the editor and polls every 50 ms; each file it finds is read, deleted and its lines
 * run in order. A snapshot paints the whole editor into a software image through GlyphRecorder,
 * which notes each glyph's font, number and placement. It then describes the visible controls and,
 * with GlyphCharacters, turns the recorded glyphs back into runs of text. Both output files are
 * written whole through temporary files, the text one last.
 */
#include "editor/test_instruments/LiveProbe.h"

#include "editor/AnalogEqPanel.h"
#include "panels/processors/ResonancePanel.h"
#include "platform/Platform.h"

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace LiveProbe
{
namespace
{
// The probe's timer period; the request file is checked once per tick.
constexpr int pollIntervalMs = 50;

// A software renderer that notes every glyph with its font and where it lands, in the pixels of
// the component being painted: it follows the origin and transform changes the way the renderer
// itself composes them.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using Base = juce::LowLevelGraphicsSoftwareRenderer;
    using Base::Base;

    struct Glyph
    {
        juce::Font font;
        int number;
        juce::Point<float> at;
    };

    void setOrigin (juce::Point<int> origin) override
    {
        // The translation is composed before the existing placement. A glyph's point therefore
        // goes through the newest change first and the older ones after, nesting them as the
        // renderer does.
        placement = juce::AffineTransform::translation ((float) origin.x, (float) origin.y).followedBy (placement);
        Base::setOrigin (origin);
    }
    void addTransform (const juce::AffineTransform& transform) override
    {
        placement = transform.followedBy (placement);
        Base::addTransform (transform);
    }
    void saveState() override
    {
        // Each save pushes the placement so the matching restore can put it back. Transparency
        // layers push too, because endTransparencyLayer pops.
        saved.push_back (placement);
        Base::saveState();
    }
    void restoreState() override
    {
        popPlacement();
        Base::restoreState();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saved.push_back (placement);
        Base::beginTransparencyLayer (opacity);
    }
    void endTransparencyLayer() override
    {
        popPlacement();
        Base::endTransparencyLayer();
    }
    void drawGlyph (int number, const juce::AffineTransform& transform) override
    {
        // The glyph origin is mapped through its own transform and then the accumulated placement,
        // giving component pixels. With origin (10, 20) set once and a glyph transform that
        // translates by (5, 0), at is (15, 20).
        glyphs.push_back ({ getFont(), number, juce::Point<float>().transformedBy (transform.followedBy (placement)) });
        Base::drawGlyph (number, transform);
    }

    std::vector<Glyph> glyphs;

private:
    void popPlacement()
    {
        // A restore with nothing saved leaves the placement as it is.
        if (!saved.empty())
        {
            placement = saved.back();
            saved.pop_back();
        }
    }

    juce::AffineTransform placement;
    std::vector<juce::AffineTransform> saved;
};

// Glyph numbers back to characters, by asking each typeface for the glyphs of the characters a
// control text can hold; '?' for any other.
class GlyphCharacters
{
public:
    juce::juce_wchar characterOf (const GlyphRecorder::Glyph& glyph)
    {
        auto typeface = glyph.font.getTypefacePtr();
        if (typeface == nullptr)
            return '?';
        // Results are cached per typeface pointer and glyph number, so each pair is searched only
        // once.
        const auto key = std::make_pair (typeface.get(), glyph.number);
        if (const auto found = known.find (key); found != known.end())
            return found->second;

        juce::juce_wchar result = '?';
        const juce::String candidates (
            "0123456789+-.:%/()[]<>=,;'!?&*#_\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        for (auto p = candidates.getCharPointer(); !p.isEmpty(); ++p)
        {
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            // Each candidate is shaped alone, and a match needs exactly one glyph with the same
            // number. The first matching candidate in the string wins, so digits are tried before
            // letters.
            typeface->getGlyphPositions (juce::String::charToString (*p), numbers, offsets);
            if (numbers.size() == 1 && numbers[0] == glyph.number)
            {
                result = *p;
                break;
            }
        }
        typefaces.push_back (typeface); // keeps the key's typeface alive as long as the table
        known[key] = result;
        return result;
    }

private:
    std::map<std::pair<juce::Typeface*, int>, juce::juce_wchar> known;
    std::vector<juce::Typeface::Ptr> typefaces;
};

// Line breaks become blanks, so each entry keeps to one line of the snapshot text.
juce::String quoted (const juce::String& text) { return "\"" + text.replace ("\n", " ") + "\""; }

juce::String boundsText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
           + juce::String (r.getHeight());
}

// Walks up from the component: true on reaching top, false at the first hidden one on the way or
// when top is never reached.
bool visibleWithin (const juce::Component& component, const juce::Component& top)
{
    // The top one is painted whether or not it is visible itself.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c == &top)
            return true;
        if (!c->isVisible())
            return false;
    }
    return false;
}

void describeControls (juce::Component& top, juce::Component& parent, juce::String& out)
{
    for (auto* child : parent.getChildren())
    {
        if (!visibleWithin (*child, top))
            continue;
        // Bounds are in top's coordinates, written as x y width height.
        const auto area = boundsText (top.getLocalArea (child, child->getLocalBounds()));
        // Graph is tested first, so a graph is described only as a graph. A child of none of these
        // kinds writes nothing but is still searched.
        if (dynamic_cast<ResonancePanel::Graph*> (child) != nullptr)
            out << "graph " << area << "\n";
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            out << "button " << area << " " << (button->getToggleState() ? "on " : "off ")
                << quoted (button->getButtonText()) << "\n";
        else if (auto* label = dynamic_cast<juce::Label*> (child))
            out << "label " << area << " " << quoted (label->getText()) << "\n";
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            out << "combo " << area << " " << quoted (combo->getText()) << "\n";
        // Recursion runs for every visible child, described or not, so nested controls follow
        // their parent in the output.
        describeControls (top, *child, out);
    }
}

// Glyphs in drawing order joined into runs: a run ends where the next glyph is in another font
// size, on another baseline, or far from the last (kerned pairs overlap a little); a gap wider
// than a thin blank reads as a blank.
void describeDrawnText (const std::vector<GlyphRecorder::Glyph>& glyphs, juce::String& out)
{
    GlyphCharacters characters;
    juce::String run;
    juce::Point<float> runStart, last;
    float lastAdvance = 0.0f, height = 0.0f;
    // Each run is written as 'text x y height "run"', with the start rounded to whole pixels and
    // the height to one decimal.
    const auto flush = [&]
    {
        if (run.isNotEmpty())
            out << "text " << juce::roundToInt (runStart.x) << " " << juce::roundToInt (runStart.y) << " "
                << juce::String (height, 1) << " " << quoted (run) << "\n";
        run.clear();
    };
    for (const auto& glyph : glyphs)
    {
        const auto character = characters.characterOf (glyph);
        const float glyphHeight = glyph.font.getHeight();
        // gap is the space between where the last glyph's advance ended and where this glyph
        // starts.
        const float gap = glyph.at.x - (last.x + lastAdvance);
        // For height 12, a glyph joins the run when its height matches within 0.01, its baseline
        // within 0.5 px, and the gap lies between -4.8 and 24 px. A gap above 1.8 px also inserts
        // a blank.
        const bool sameRun = run.isNotEmpty() && std::abs (glyphHeight - height) < 0.01f
                             && std::abs (glyph.at.y - last.y) < 0.5f && gap > -0.4f * glyphHeight
                             && gap < 2.0f * glyphHeight;
        if (!sameRun)
        {
            flush();
            runStart = glyph.at;
            height = glyphHeight;
        }
        else if (gap > 0.15f * glyphHeight)
            run << " ";
        run << juce::String::charToString (character);
        last = glyph.at;
        // The advance is measured from the recovered character, so an unknown glyph advances by
        // the width of '?' in that font.
        lastAdvance = glyph.font.getStringWidthFloat (juce::String::charToString (character));
    }
    flush();
}

// Depth-first in child order: each child is checked, then its descendants, before the next
// sibling; nullptr when nothing matches.
template <typename Wanted>
Wanted* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Wanted*> (child))
            return found;
        if (auto* found = findChild<Wanted> (*child))
            return found;
    }
    return nullptr;
}

juce::String describeWithImage (juce::Component& editor, juce::Image& image)
{
    // The image is at least 1x1 and starts transparent; the editor is painted with its children at
    // its own size.
    image = juce::Image (juce::Image::ARGB, juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()), true,
                         juce::SoftwareImageType());
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        editor.paintEntireComponent (g, true);
    }

    juce::String out;
    // The page line is written only when a ResonancePanel is among the descendants; the controls
    // and then the drawn text follow it.
    if (auto* page = findChild<ResonancePanel> (editor))
        out << "page " << page->getTab() << "\n";
    describeControls (editor, editor, out);
    describeDrawnText (recorder.glyphs, out);
    return out;
}

// Replaces the target with the whole file or leaves it as it was.
bool writeWhole (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // The inner scope closes the stream before the temporary replaces the target. A failed open,
    // writer or flush returns false and keeps the old file.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (!stream.openedOk() || !write (stream))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

class Probe
    : public juce::ReferenceCountedObject
    , private juce::Timer
{
public:
    Probe (juce::Component& editorToWatch, const juce::File& requestFile)
        : editor (editorToWatch)
        , requests (requestFile)
    {
        startTimer (pollIntervalMs);
    }

    ~Probe() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (!requests.existsAsFile())
            return;
        juce::StringArray lines;
        // Deleting the file right after reading tells the host its request was taken. The lines
        // run in order, each trimmed first.
        lines.addLines (requests.loadFileAsString());
        requests.deleteFile();
        for (const auto& line : lines)
            carryOut (line.trim());
    }

    void carryOut (const juce::String& line)
    {
        // The command is the text before the first blank and the argument is what follows it,
        // trimmed; a line without a blank has an empty argument.
        const auto command = line.upToFirstOccurrenceOf (" ", false, false);
        const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
        if (command == "page")
        {
            // An argument that is not a number reads as page 0 through getIntValue.
            if (auto* page = findChild<ResonancePanel> (editor))
                page->setTab (argument.getIntValue());
        }
        else if (command == "columns")
            showColumns (argument);
        else if (command == "snapshot" && argument.isNotEmpty())
            snapshot (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
    }

    // "vibe": the Analog EQ panel and the processors page hidden; "none": every child of the
    // editor hidden, leaving what the editor paints itself; anything else: all shown again.
    void showColumns (const juce::String& which)
    {
        // Whatever this probe hid earlier is shown again first, so each columns command starts
        // from the editor's own layout. Components deleted since then are skipped.
        for (auto& hidden : hiddenByProbe)
            if (hidden != nullptr)
                hidden->setVisible (true);
        hiddenByProbe.clear();

        std::vector<juce::Component*> toHide;
        if (which == "vibe")
            toHide = { findChild<ResonancePanel> (editor), findChild<AnalogEqPanel> (editor) };
        else if (which == "none")
            for (auto* child : editor.getChildren())
                toHide.push_back (child);
        for (auto* component : toHide)
            if (component != nullptr && component->isVisible())
            {
                component->setVisible (false);
                hiddenByProbe.emplace_back (component);
            }
    }

    void snapshot (const juce::File& prefix)
    {
        juce::Image image;
        const auto text = describeWithImage (editor, image);
        // For prefix out/a this writes out/a.png, then out/a.txt.
        writeWhole (prefix.getSiblingFile (prefix.getFileName() + ".png"), [&] (juce::OutputStream& stream)
                    { return juce::PNGImageFormat().writeImageToStream (image, stream); });
        // The text last: a host that sees it finds the picture complete.
        writeWhole (prefix.getSiblingFile (prefix.getFileName() + ".txt"),
                    [&] (juce::OutputStream& stream) { return stream.writeText (text, false, false, "\n"); });
    }

    juce::Component& editor; // the probe lives in the editor's properties, so never longer
    const juce::File requests;
    // SafePointers, so a child deleted while hidden reads as null instead of dangling.
    std::vector<juce::Component::SafePointer<juce::Component>> hiddenByProbe;
};
} // namespace

void attachIfRequested (juce::Component& editor)
{
    const auto path = platform::environmentVariable ("ORVEL_UI_LIVE_REQUESTS");
    // Only an absolute path is accepted; an empty or relative one leaves the editor without a
    // probe.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return;
    // Storing the probe in the editor's properties holds a reference to it. It goes, and its timer
    // stops, when that property goes with the editor.
    editor.getProperties().set ("liveProbe", juce::var (new Probe (editor, juce::File (path))));
}

juce::String describe (juce::Component& editor)
{
    // The image is painted and then dropped; only the text is returned.
    juce::Image image;
    return describeWithImage (editor, image);
}
} // namespace LiveProbe
