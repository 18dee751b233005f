#include "panels/processors/PageFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// The processors page's table: every control a page's build makes is the panel's child, belongs to
// that page alone and shows exactly while its page does; nothing else on the panel is left over.

namespace
{
using ProcessorsPageTable = PageFixture;

TEST_F (ProcessorsPageTable, EveryChildBelongsToOnePageOrToTheFrame)
{
    std::map<juce::Component*, int> pageOf;
    for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
    {
        SCOPED_TRACE ("tab " + std::to_string (tab));
        const auto& controls = page->pageControls (tab);
        EXPECT_FALSE (controls.empty());
        for (auto* control : controls)
        {
            EXPECT_EQ (control->getParentComponent(), page.get());
            const auto [it, added] = pageOf.emplace (control, tab);
            EXPECT_TRUE (added) << "also on page " << it->second;
        }
        // A module page is its panel alone, under the title row.
        const bool modulePage = tab >= ResonancePanel::COMP;
        if (modulePage)
        {
            EXPECT_EQ (controls, std::vector<juce::Component*> ({ &access.modulePanel (tab) }));
        }
        EXPECT_EQ (ResonancePanel::pageTitle (tab).isNotEmpty(), modulePage);
    }
    for (int outside : { -1, ResonancePanel::tabCount })
    {
        EXPECT_TRUE (page->pageControls (outside).empty());
        EXPECT_TRUE (ResonancePanel::pageTitle (outside).isEmpty());
        EXPECT_FALSE (ResonancePanel::tabHasLearn (outside));
    }

    const std::set<juce::Component*> frame{ &access.graph(), &access.strip(), &access.learnButton(),
                                            &access.learnStatus(), &access.deEsser() };
    std::set<juce::Component*> unrecorded;
    for (auto* child : page->getChildren())
        if (pageOf.count (child) == 0)
            unrecorded.insert (child);
    EXPECT_EQ (unrecorded, frame) << "a child no page shows, or a frame piece missing";

    std::set<juce::String> titles;
    for (int tab = ResonancePanel::COMP; tab < ResonancePanel::tabCount; ++tab)
        titles.insert (ResonancePanel::pageTitle (tab));
    EXPECT_EQ ((int) titles.size(), ResonancePanel::tabCount - ResonancePanel::COMP) << "the titles are distinct";
}

TEST_F (ProcessorsPageTable, ShowsEachPagesControlsExactlyWhileItIsShown)
{
    // Out of order and twice over, so that no page is left over from the one before.
    for (int tab : { 13, 0, 7, 1, 9, 4, 2, 12, 3, 10, 5, 11, 6, 8, 0, 8, 13, 6 })
    {
        page->setTab (tab);
        for (int other = 0; other < ResonancePanel::tabCount; ++other)
            for (auto* control : page->pageControls (other))
                EXPECT_EQ (control->isVisible(), other == tab) << "shown " << tab << ", control of " << other;
    }
}
} // namespace
