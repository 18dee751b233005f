#include "panels/air/AirPanelFixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <typeinfo>

// The AIR page's sub-tab table: every control a sub-tab's build makes is the panel's child, belongs
// to that sub-tab alone and shows exactly while its sub-tab does; nothing else on the panel is left
// over but the frame.

namespace
{
using AirSubTabTable = AirPanelTest;

// A control as a failure names it: a button or label by its text.
std::string describe (juce::Component& control)
{
    if (auto* button = dynamic_cast<juce::Button*> (&control))
        return "button \"" + button->getButtonText().toStdString() + "\"";
    if (auto* label = dynamic_cast<juce::Label*> (&control))
        return "label \"" + label->getText().toStdString() + "\"";
    return typeid (control).name();
}

TEST_F (AirSubTabTable, EveryChildBelongsToOneSubTabOrToTheFrame)
{
    // Each recorded control once, on one sub-tab, and a child of the panel.
    std::map<juce::Component*, int> subTabOf;
    for (int tab = 0; tab < AirPanel::subTabCount; ++tab)
    {
        EXPECT_FALSE (panel->subTabControls (tab).empty()) << "sub-tab " << tab;
        for (auto* control : panel->subTabControls (tab))
            if (!subTabOf.emplace (control, tab).second)
                ADD_FAILURE() << describe (*control) << " on sub-tabs " << subTabOf[control] << " and " << tab;
    }
    for (const auto& [control, tab] : subTabOf)
        EXPECT_EQ (control->getParentComponent(), panel.get()) << describe (*control) << " of sub-tab " << tab;
    for (int outside : { -1, (int) AirPanel::subTabCount })
        EXPECT_TRUE (panel->subTabControls (outside).empty());

    auto a = access();
    std::set<juce::Component*> frame{ &a.enable(), &a.previous(),   &a.next(),       &a.save(),
                                      &a.del(),    &a.autoButton(), &a.presetLabel() };
    const char* const texts[] = { "RING", "FILL", "HIGH", "DE-RING", "DE-RING+", "DE-EXC", "FRAMES" };
    for (int tab = 0; tab < AirPanel::subTabCount; ++tab)
    {
        frame.insert (&a.subTab (tab));
        EXPECT_EQ (a.subTab (tab).getButtonText(), texts[tab]);
    }
    std::set<juce::Component*> unrecorded;
    for (auto* child : panel->getChildren())
        if (subTabOf.count (child) == 0)
        {
            unrecorded.insert (child);
            if (frame.count (child) == 0)
                ADD_FAILURE() << "a child no sub-tab records: " << describe (*child);
        }
    EXPECT_EQ (unrecorded, frame) << "a child no sub-tab records, or a frame piece missing";
}

TEST_F (AirSubTabTable, ShowsEachSubTabsControlsExactlyWhileItIsShownInsideTheContent)
{
    // Out of order and twice over, so that no sub-tab is left over from the one before.
    for (int tab : { 6, 0, 3, 1, 5, 2, 4, 1, 0, 6, 4, 2 })
    {
        panel->setSubTab (tab);
        for (int other = 0; other < AirPanel::subTabCount; ++other)
            for (auto* control : panel->subTabControls (other))
            {
                EXPECT_EQ (control->isVisible(), other == tab) << "shown " << tab << ", control of " << other;
                if (other == tab)
                {
                    EXPECT_TRUE (access().contentArea().contains (control->getBounds())) << tab;
                    EXPECT_FALSE (control->getBounds().isEmpty()) << tab;
                }
            }
    }
}

// FILL's knobs show only once placed: with no content area to place them in they stay hidden,
// while the sub-tab's switch shows at its old bounds.
TEST_F (AirSubTabTable, FillKnobsWaitForARoomToBePlacedIn)
{
    panel->setSubTab (AirPanel::fill);
    EXPECT_TRUE (access().fillKnob (0).slider.isVisible());
    panel->setSize (544, 56); // the two rows and nothing below
    EXPECT_TRUE (access().contentArea().isEmpty());
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FALSE (access().fillKnob (k).slider.isVisible()) << k;
        EXPECT_FALSE (access().fillKnob (k).label.isVisible()) << k;
    }
    const auto& fillControls = panel->subTabControls (AirPanel::fill);
    const auto shown = std::count_if (fillControls.begin(), fillControls.end(),
                                      [] (const juce::Component* control) { return control->isVisible(); });
    EXPECT_EQ (shown, 1) << "SOLO FILL alone";
}
} // namespace
