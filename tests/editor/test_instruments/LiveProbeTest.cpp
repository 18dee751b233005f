// The text a live snapshot gives of a component: its controls with their bounds and states, and
// the runs of text it draws, read back from the glyphs, where they are drawn. End-to-end tests
// read pages through it, so it must see what a person sees, blanks between words included.

#include "editor/test_instruments/LiveProbe.h"
#include "panels/DeEsserPanel.h"
#include "panels/PunchFilterPanel.h"
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
class LiveProbeTest : public EditorFixture
{
};

juce::StringArray linesStarting (const juce::String& text, const juce::String& start)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (start))
            found.add (line);
    return found;
}
} // namespace

TEST_F (LiveProbeTest, PanelsNeverShownOnThePageReadByTheirTitles)
{
    struct Case
    {
        std::function<std::unique_ptr<juce::Component>()> make;
        juce::Rectangle<int> size;
        const char* title;
    };
    const Case cases[] = {
        { [this] { return std::make_unique<DeEsserPanel> (*processor); }, { 340, 230 }, "\"DE-ESSER\"" },
        { [this] { return std::make_unique<PunchFilterPanel> (*processor); }, { 544, 350 }, "\"PUNCH FILTER\"" },
    };
    for (const auto& c : cases)
    {
        auto panel = c.make();
        panel->setBounds (c.size);
        const auto text = LiveProbe::describe (*panel);
        EXPECT_TRUE (text.contains (c.title)) << text;
        // Every drawn run starts inside the panel.
        for (const auto& line : linesStarting (text, "text "))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");
            EXPECT_TRUE (c.size.expanded (1).contains (words[1].getIntValue(), words[2].getIntValue())) << line;
        }
    }
}

TEST_F (LiveProbeTest, ControlsWithBoundsStatesAndTextsAndWhereTheirTextIsDrawn)
{
    juce::Component parent;
    parent.setBounds (0, 0, 300, 200);
    juce::Component holder;
    holder.setBounds (40, 30, 200, 100);
    parent.addAndMakeVisible (holder);
    juce::TextButton lit ("LIT"), dark ("DARK"), hidden ("HIDDEN");
    lit.setToggleState (true, juce::dontSendNotification);
    lit.setBounds (10, 10, 60, 20);
    dark.setBounds (80, 10, 60, 20);
    hidden.setBounds (10, 50, 60, 20);
    holder.addAndMakeVisible (lit);
    holder.addAndMakeVisible (dark);
    holder.addChildComponent (hidden);
    juce::Label label ({}, "GAIN 2.5 dB");
    label.setBounds (0, 120, 200, 20);
    parent.addAndMakeVisible (label);

    const auto text = LiveProbe::describe (parent);
    EXPECT_TRUE (text.contains ("button 50 40 60 20 on \"LIT\"")) << text;
    EXPECT_TRUE (text.contains ("button 120 40 60 20 off \"DARK\"")) << text;
    EXPECT_FALSE (text.contains ("HIDDEN")) << text;
    EXPECT_TRUE (text.contains ("label 0 120 200 20 \"GAIN 2.5 dB\"")) << text;

    // The drawn runs, blanks restored, where the parent's pixels show them.
    const auto drawnLabel = linesStarting (text, "text ").joinIntoString ("\n");
    EXPECT_TRUE (drawnLabel.contains ("\"GAIN 2.5 dB\"")) << text;
    for (const auto& line : linesStarting (text, "text "))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "\"");
        const juce::Point<int> at (words[1].getIntValue(), words[2].getIntValue());
        const auto run = words[4].unquoted();
        if (run == "LIT")
        {
            EXPECT_TRUE (lit.getBoundsInParent().translated (40, 30).contains (at)) << line;
        }
        else if (run == "GAIN 2.5 dB")
        {
            EXPECT_TRUE (label.getBounds().expanded (0, 4).contains (at)) << line;
        }
    }
}
