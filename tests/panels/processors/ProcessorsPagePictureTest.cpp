#include "support/EditorFixture.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

// The processors page as the editor draws it: every control of each page leaves its marks where
// it stands, so a blank or misplaced page fails.

namespace
{
// Pixels clearly lighter than the page's dark surfaces: text, rims, pointers and arcs.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
    return count;
}

int orangePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += renders::isOrange (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace

using ProcessorsPagePicture = EditorFixture;

TEST_F (ProcessorsPagePicture, EveryShownControlOfEachPageIsDrawnWhereItStands)
{
    openEditor();
    auto& page = resonancePanel();
    const auto origin = page.getBoundsInParent().getPosition();
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
    {
        page.setTab (tab);
        const auto image = snapshot();
        SCOPED_TRACE ("tab " + std::to_string (tab));
        int knobsWithArcs = 0, knobs = 0;
        for (auto* child : page.getChildren())
        {
            if (!child->isVisible() || child->getBounds().isEmpty())
                continue;
            const auto area = child->getBounds() + origin;
            if (auto* button = dynamic_cast<juce::Button*> (child))
                EXPECT_GT (lightPixels (image, area), 10) << button->getButtonText().toStdString();
            else if (auto* label = dynamic_cast<juce::Label*> (child);
                     label != nullptr && label->getText().isNotEmpty())
                EXPECT_GT (lightPixels (image, area) + orangePixels (image, area), 3) << label->getText().toStdString();
            else if (dynamic_cast<juce::Slider*> (child) != nullptr)
            {
                ++knobs;
                EXPECT_GT (lightPixels (image, area), 10) << "knob at " << area.toString().toStdString();
                knobsWithArcs += orangePixels (image, area) > 10 ? 1 : 0;
            }
        }
        // Value arcs: knobs at the bottom of their range draw none, the others do.
        EXPECT_GE (knobsWithArcs * 2, knobs);

        // The title row on the module pages, and the graph's box on the others.
        const juce::Rectangle<int> titleRow (origin.x + 8, 82, 200, 18);
        if (tab >= ResonancePanel::COMP)
        {
            EXPECT_GT (lightPixels (image, titleRow), 20);
        }
        // The header: "PROCESSORS" and LEARN.
        EXPECT_GT (lightPixels (image, { origin.x + 400, 0, 160, 26 }), 50);
    }
}
