/*
 * Tests that the embedded faces load with the right family and style, that typefaceFor resolves a
 * font by its name and bold flag to one of the five faces, and that a DefaultScope routes fonts
 * made by name to those faces only while at least one scope lives. The last test renders the
 * editor's text once per JUCE_FONT_PATH setting, each in a child run of this same test binary
 * started through env(1). It requires every editor render to match pixel for pixel, while a
 * control render in JUCE's own default sans must differ between two font folders.
 */
#include "ui_kit/EmbeddedFonts.h"
#include "core/PlenwickAudioProcessor.h"
#include "support/Renders.h"
#include "ui_kit/OrvelLookAndFeel.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/UiSymbols.h"

#include <gtest/gtest.h>

using EmbeddedFonts::Face;

TEST (EmbeddedFonts, EachFaceIsTheFileItStandsFor)
{
    struct Case
    {
        Face face;
        const char* family;
        const char* style;
    };
    // Each face must report both its family name and its style, so a wrong file that shares a
    // family with the right one is still caught.
    for (const auto& c :
         { Case{ Face::sans, "DejaVu Sans", "Book" }, Case{ Face::sansBold, "DejaVu Sans", "Bold" },
           Case{ Face::segoe, "Open Sans", "Regular" }, Case{ Face::segoeSemibold, "Open Sans", "Semibold" },
           Case{ Face::courier, "Liberation Mono", "Regular" } })
    {
        const auto typeface = EmbeddedFonts::typeface (c.face);
        // ASSERT, so a null typeface stops the test before the dereferences below.
        ASSERT_NE (typeface, nullptr) << c.family;
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style) << c.family;
    }
}

TEST (EmbeddedFonts, NamesAndStylesMapToTheirStandIns)
{
    struct Case
    {
        juce::Font font;
        Face expected;
    };
    // Nameless plain and bold fonts go to sans and sansBold. The three ways of asking for the
    // second family's semibold all land on segoeSemibold. The monospaced names ignore bold. An
    // unknown name keeps only its weight, so it falls back to sansBold.
    const Case cases[] = {
        { juce::Font (12.0f), Face::sans },
        { juce::Font (12.0f, juce::Font::bold), Face::sansBold },
        { juce::Font ("Segoe UI", 12.0f, juce::Font::plain), Face::segoe },
        { juce::Font ("Segoe UI", 12.0f, juce::Font::bold), Face::segoeSemibold },
        { juce::Font ("Segoe UI Semibold", 12.0f, juce::Font::plain), Face::segoeSemibold },
        { juce::Font ("Segoe UI", "Semibold", 12.0f), Face::segoeSemibold },
        { juce::Font ("Courier New", 12.0f, juce::Font::plain), Face::courier },
        { juce::Font ("Courier New", 12.0f, juce::Font::bold), Face::courier },
        { juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), Face::courier },
        { juce::Font ("Some Font Nobody Has", 12.0f, juce::Font::bold), Face::sansBold },
        { juce::Font ("Liberation Sans", 12.0f, juce::Font::plain), Face::sans },
    };
    // Typeface pointers are compared, so each match must be the very instance that typeface
    // returns for that face.
    for (const auto& c : cases)
        EXPECT_EQ (EmbeddedFonts::typefaceFor (c.font), EmbeddedFonts::typeface (c.expected))
            << c.font.getTypefaceName() << " " << c.font.getTypefaceStyle();
}

TEST (EmbeddedFonts, BoldIsWiderThanPlainByNameAndDirectly)
{
    // JUCE 7.0.5 draws a name it cannot find without its bold; through the editor's fonts it never does
    // ("Segoe UI" bold is Open Sans Semibold, only a little wider than its regular).
    const EmbeddedFonts::DefaultScope scope;
    const juce::String text ("ANALOG EQ 1 / 9");
    // Through the sans face directly, bold must be more than 5% wider on the same string. By name
    // below, the margin is only 1%, because the bold found there may be a semibold.
    EXPECT_GT (EmbeddedFonts::sans (12.0f, true).getStringWidthFloat (text),
               EmbeddedFonts::sans (12.0f).getStringWidthFloat (text) * 1.05f);
    // These names reach the embedded faces only through the DefaultScope above, so this checks
    // that bold survives that route.
    for (const auto* name : { "<Sans-Serif>", "Segoe UI", "Arial" })
    {
        const juce::Font plain (name, 12.0f, juce::Font::plain), bold (name, 12.0f, juce::Font::bold);
        EXPECT_GT (bold.getStringWidthFloat (text), plain.getStringWidthFloat (text) * 1.01f) << name;
    }
}

TEST (EmbeddedFonts, TheDefaultScopeRoutesFontsMadeByNameWhileItLives)
{
    // The default look-and-feel is kept by address, to check that the scopes put it back.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        const EmbeddedFonts::DefaultScope outer;
        {
            const EmbeddedFonts::DefaultScope inner; // a second editor shares it
            // A nameless bold font made while both scopes live resolves to the embedded bold face.
            EXPECT_EQ (juce::Font (13.0f, juce::Font::bold).getTypefacePtr(), EmbeddedFonts::typeface (Face::sansBold));
        }
        // Fonts are still routed after the inner scope ends: the default stays replaced until the
        // last scope goes.
        EXPECT_EQ (juce::Font ("Courier New", 13.0f, juce::Font::plain).getTypefacePtr(),
                   EmbeddedFonts::typeface (Face::courier));
        EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
    }
    // Once the outer scope ends, the original default returns, and the same nameless bold font no
    // longer resolves to the embedded face.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
    EXPECT_NE (juce::Font (13.0f, juce::Font::bold).getTypefacePtr(), EmbeddedFonts::typeface (Face::sansBold));
}

TEST (EmbeddedFonts, TheEditorsSymbolsHaveGlyphs)
{
    struct Case
    {
        juce::String text;
        juce::juce_wchar codePoint;
    };
    const auto sans = EmbeddedFonts::typeface (Face::sans);
    for (const auto& c : { Case{ UiSymbols::leftTriangle(), 0x25C0 }, Case{ UiSymbols::rightTriangle(), 0x25B6 },
                           Case{ UiSymbols::minusSign(), 0x2212 }, Case{ UiSymbols::multiplicationSign(), 0xD7 },
                           Case{ UiSymbols::sigma(), 0x3A3 } })
    {
        // Each symbol is exactly one character with the expected code point, so the glyph checks
        // below concern that code point alone.
        ASSERT_EQ (c.text.length(), 1);
        EXPECT_EQ (c.text[0], c.codePoint);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // getGlyphPositions maps the single character to one glyph index. A non-empty outline for
        // that glyph shows the face holds real drawing data for the code point.
        sans->getGlyphPositions (c.text, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        sans->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty()) << (int) c.codePoint;
    }
}

namespace
{
// Set only in a child run. It holds the path prefix under which the child writes its three PNG
// files, and its presence makes the test render instead of compare.
constexpr const char* probeVariable = "ORVEL_FONT_PROBE_OUT";

// Text as the editor draws it: a toggling button, a preset display with its counter, a slider's value
// box, a panel title, a plain label, and a toggle drawn by JUCE's own look-and-feel from a font by name.
juce::Image renderEditorText()
{
    // Constructed first, so it outlives the look-and-feel and every component below, all of which
    // draw while it is in force.
    const EmbeddedFonts::DefaultScope fonts;
    OrvelLookAndFeel lookAndFeel;
    juce::Component row;
    // Set on the row only: the children draw with it through their parent.
    row.setLookAndFeel (&lookAndFeel);
    row.setSize (560, 40);

    juce::TextButton button ("LEARN");
    // The button is 70 px wide and toggles on click, so it is drawn in its toggling form with the
    // LED dot, which appears from 46 px.
    button.setClickingTogglesState (true);
    button.setBounds (0, 8, 70, 24);
    juce::Label preset;
    // The component ID and the counter property make the look-and-feel draw its preset display
    // with a counter.
    preset.setComponentID ("presetDisplay");
    preset.setText ("Fennic Polish", juce::dontSendNotification);
    preset.getProperties().set ("counter", "2 / 9");
    preset.setBounds (75, 7, 170, 26);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setRange (-12.0, 12.0, 0.1);
    slider.setValue (-1.8);
    slider.setBounds (250, 8, 150, 24);
    juce::Label plain ("plain", "TILT " + UiSymbols::minusSign() + "1.8 dB");
    plain.setBounds (405, 8, 80, 24);
    juce::ToggleButton toggle ("AUTO");
    toggle.setBounds (490, 8, 70, 24);
    for (auto* c : std::initializer_list<juce::Component*>{ &button, &preset, &slider, &plain, &toggle })
        row.addAndMakeVisible (c);

    // The image is twice the row's height: the row paints into the top 40 px and the panel title
    // into the band from y 40 to 66.
    auto image = renders::blank (560, 80);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF15171Au)); // the editor's background, so that a person can read the picture
    row.paintEntireComponent (g, true);
    drawPanelTitle (g, "ANALOG EQ " + UiSymbols::sigma(), { 0, 40, 560, 26 }, 15.0f);
    // The row's look-and-feel pointer is cleared before lookAndFeel is destroyed.
    row.setLookAndFeel (nullptr);
    return image;
}

// The same words in JUCE's own default sans, as the system resolves it without the embedded fonts.
juce::Image renderSystemText()
{
    return renders::draw (560, 30,
                          [] (juce::Graphics& g)
                          {
                              g.fillAll (juce::Colour (0xFF15171Au));
                              g.setColour (juce::Colours::white);
                              // There is no DefaultScope here, so this nameless bold font comes
                              // from whatever JUCE_FONT_PATH leads the system to. This is why
                              // these images may differ between settings.
                              g.setFont (juce::Font (15.0f, juce::Font::bold));
                              g.drawText ("ANALOG EQ Fennic Polish", 0, 0, 560, 30, juce::Justification::centredLeft);
                          });
}

// The whole vibe column of a new editor, as it opens: every text of the window's own column.
juce::Image renderVibeColumn()
{
    PlenwickAudioProcessor processor;
    // The editor is declared after the processor, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // A snapshot of the editor's top-left 420 by 450 px at scale 1.
    return editor->createComponentSnapshot ({ 0, 0, 420, 450 }, true, 1.0f);
}

} // namespace

TEST (EmbeddedFonts, EditorTextIsPixelIdenticalWhateverJuceFontPathSays)
{
    // JUCE reads JUCE_FONT_PATH once per process: each setting is rendered by a run of this test in a
    // process of its own, which writes its pictures where the parent asks and ends.
    const auto probeOut = juce::SystemStats::getEnvironmentVariable (probeVariable, {});
    // Child mode renders, writes the three images and returns. The parent learns the result from
    // these files and from the exit code.
    if (probeOut.isNotEmpty())
    {
        // A failed ASSERT here ends the child with a nonzero exit code, which the parent reports
        // along with the child's output.
        ASSERT_TRUE (renders::writePng (renderEditorText(), juce::File (probeOut + "-editor.png")));
        ASSERT_TRUE (renders::writePng (renderSystemText(), juce::File (probeOut + "-system.png")));
        ASSERT_TRUE (renders::writePng (renderVibeColumn(), juce::File (probeOut + "-vibe.png")));
        return;
    }

    // These are the two folders passed as JUCE_FONT_PATH below. Each must hold its fonts, or the
    // control images could not differ and the comparison would show nothing.
    const juce::File liberation ("/usr/share/fonts/truetype/liberation2");
    const juce::File dejaVu ("/usr/share/fonts/truetype/dejavu");
    ASSERT_TRUE (liberation.getChildFile ("LiberationSans-Regular.ttf").existsAsFile())
        << "fonts-liberation2 is missing: tools/scripts/deps.sh build installs it";
    ASSERT_TRUE (dejaVu.getChildFile ("DejaVuSans.ttf").existsAsFile()) << "fonts-dejavu-core is missing";

    // Removes the folder on every exit path, including an ASSERT that returns early.
    // getNonexistentChildFile picks a name not yet taken.
    struct ScopedFolder
    {
        ~ScopedFolder() { file.deleteRecursively(); }
        juce::File getFile() const { return file; }
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("orvel-font-probe", "", false);
    } folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child runs this same executable, filtered down to this single test.
    const juce::String filter = juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    struct Setting
    {
        const char* label;
        juce::StringArray environment; // arguments of env(1) before the program
    };
    // "unset" removes the variable, "empty" sets it to nothing, and the other two point it at one
    // font folder each.
    const Setting settings[] = {
        { "unset", { "-u", "JUCE_FONT_PATH" } },
        { "empty", { "JUCE_FONT_PATH=" } },
        { "liberation", { "JUCE_FONT_PATH=" + liberation.getFullPathName() } },
        { "dejavu", { "JUCE_FONT_PATH=" + dejaVu.getFullPathName() } },
    };
    std::map<std::string, juce::Image> editor, system, vibe;
    for (const auto& setting : settings)
    {
        const auto out = folder.getFile().getChildFile (setting.label).getFullPathName();
        // The command is env, then the setting's arguments, then HOME and the probe variable, then
        // the executable and its filter.
        juce::StringArray command{ "/usr/bin/env" };
        command.addArray (setting.environment);
        // The editor reads its scale from the home's settings: a home of the test's own, never the user's.
        command.addArray (
            { "HOME=" + folder.getFile().getFullPathName(), juce::String (probeVariable) + "=" + out, self, filter });
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command)) << setting.label;
        const auto output = child.readAllProcessOutput();
        // Exit code 0 means every ASSERT in the child passed. On failure, the captured output is
        // printed.
        ASSERT_EQ (child.getExitCode(), 0u) << setting.label << "\n" << output;
        // Each child's files are read back into the maps, keyed by the setting's label.
        editor[setting.label] = juce::ImageFileFormat::loadFrom (juce::File (out + "-editor.png"));
        system[setting.label] = juce::ImageFileFormat::loadFrom (juce::File (out + "-system.png"));
        vibe[setting.label] = juce::ImageFileFormat::loadFrom (juce::File (out + "-vibe.png"));
        ASSERT_TRUE (editor[setting.label].isValid()) << setting.label << "\n" << output;
        ASSERT_TRUE (vibe[setting.label].isValid()) << setting.label << "\n" << output;
    }

    // The settings do change what JUCE itself picks (Liberation Sans or DejaVu Sans)...
    EXPECT_FALSE (renders::identical (system["liberation"], system["dejavu"]));
    // ...but not one pixel of the editor's text.
    EXPECT_GT (renders::brightPixels (editor["unset"]), 300);
    // More than 300 bright pixels shows that text was drawn, so two matching images cannot both be
    // empty backgrounds.
    EXPECT_GT (renders::brightPixels (vibe["unset"]), 300);
    // Every other setting is compared with "unset", the run in which JUCE_FONT_PATH is absent.
    for (const auto* label : { "empty", "liberation", "dejavu" })
    {
        EXPECT_TRUE (renders::identical (editor[label], editor["unset"])) << label;
        EXPECT_TRUE (renders::identical (vibe[label], vibe["unset"])) << "vibe column, " << label;
    }
}
