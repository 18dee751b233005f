/*
 * Exercises the processors page's timer through `tick()` after feeding the processor by hand.
 * `prepare()` must run before any `play` or `renderStream` call: it turns off auto gain and then
 * prepares the processor at 48 kHz with 512-sample blocks. The LEARN button's state and the status
 * text change only on a tick. A stop request needs a processed block before it takes effect. The
 * tint is read from the button's "nagColour" property. Meter histories, notices and repaint counts
 * are sampled after each tick.
 */
#include "modules/SongFixtures.h"
#include "panels/processors/PageFixture.h"
#include "support/ProcessorProbe.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

// The processors page's tick: LEARN driven by hand-fed blocks, the attention tint, the meters'
// histories, the MATCH reference notice, and the repaints of the strip and the graph.

using testing_support::click;
using testing_support::HostRecorder;
using testing_support::renderStream;

namespace
{
// The sample rate and block size used by `prepare`, `silentBlock` and `renderStream`.
constexpr double timerRate = 48000.0;
constexpr int timerBlockSize = 512;

// 28 ids, four families across points 0 to 6, for example "resOn0" through "resQ6".
juce::StringArray resonanceIds()
{
    juce::StringArray ids;
    for (const char* family : { "resOn", "resFreq", "resGain", "resQ" })
        for (int j = 0; j < 7; ++j)
            ids.add (family + juce::String (j));
    return ids;
}

// A cleared stereo block of one block length. Playing it gives a pending LEARN stop the processed
// block it needs.
juce::AudioBuffer<float> silentBlock()
{
    juce::AudioBuffer<float> block (2, timerBlockSize);
    block.clear();
    return block;
}
} // namespace

class PageTimer : public PageFixture
{
protected:
    // Auto gain is switched off before `prepareToPlay`, so the processor is prepared with that
    // setting already in place.
    void prepare()
    {
        setPlain ("autoGainEnabled", 0.0f);
        processor->prepareToPlay (timerRate, timerBlockSize);
        prepared = true;
    }

    // The tint exists only as the "nagColour" property on the LEARN button. Its presence means the
    // tint is shown.
    bool tinted() { return access.learnButton().getProperties().contains ("nagColour"); }

    // Whether the tint shows on each of the 14 tabs after a tick there.
    std::vector<bool> tintByTab()
    {
        std::vector<bool> shown;
        for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
        {
            page->setTab (tab);
            tick();
            shown.push_back (tinted());
        }
        return shown;
    }

    // The expected tint pattern while nothing has been learned: tinted exactly on the tabs that
    // have LEARN.
    static std::vector<bool> learnTabs()
    {
        std::vector<bool> tabs;
        for (int tab = 0; tab < ResonancePanel::tabCount; ++tab)
            tabs.push_back (ResonancePanel::tabHasLearn (tab));
        return tabs;
    }
};

// The first click resets all 28 resonance parameters to their defaults without any host gesture
// and clears the spectrum. The button shows STOP only after the next tick.
TEST_F (PageTimer, LearnClicksFollowTheCaptureBlockByBlock)
{
    prepare();
    page->setTab (ResonancePanel::RES);
    setPlain ("resFreq2", 5000.0f);
    setPlain ("resOn2", 1.0f);
    setPlain ("resGain5", -9.0f);

    HostRecorder host (*processor);
    click (access.learnButton());
    for (const auto& id : resonanceIds())
    {
        auto* parameter = processor->apvts.getParameter (id);
        // Compares normalised values, because `getValue` and `getDefaultValue` both work in the 0
        // to 1 range.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
    EXPECT_EQ (host.gestures(), 0);
    std::vector<float> spectrum, trend;
    processor->getResonanceSpectra (spectrum, trend);
    EXPECT_TRUE (spectrum.empty());

    tick();
    EXPECT_EQ (access.learnButton().getButtonText(), "STOP");
    EXPECT_TRUE (access.learnButton().getToggleState());
    EXPECT_EQ (access.learnStatus().getText(), "Learning... 0.0 s of 30 s (silence is skipped)");

    // The second click asks for a stop; without a block the capture goes on.
    click (access.learnButton());
    tick (3);
    EXPECT_EQ (access.learnButton().getButtonText(), "STOP");
    EXPECT_EQ (processor->getLearnState(), LearnState::learning);

    // One silent block completes the requested stop. The result message then replaces the
    // "Learning" text and stays until the next click.
    play (silentBlock());
    tick();
    EXPECT_EQ (access.learnButton().getButtonText(), "LEARN");
    EXPECT_FALSE (access.learnButton().getToggleState());
    EXPECT_EQ (processor->getLearnState(), LearnState::idle);
    const auto message = access.learnStatus().getText();
    EXPECT_TRUE (message.isNotEmpty() && !message.startsWith ("Learning")) << message;
    tick (2);
    EXPECT_EQ (access.learnStatus().getText(), message) << "the result stays until the next click";

    click (access.learnButton());
    tick();
    EXPECT_TRUE (access.learnStatus().getText().startsWith ("Learning... "));
}

// Before anything is learned, the tint shows on the LEARN tabs, and it never shows while learning
// is in progress. The 10 s of resonant noise must register as more than 9 s of capture.
TEST_F (PageTimer, LearnOnResonantPinkNoiseFindsThePeakAndEndsTheTint)
{
    prepare();
    EXPECT_EQ (tintByTab(), learnTabs()) << "nothing learned: the tint on the LEARN tabs";

    page->setTab (ResonancePanel::RES);
    click (access.learnButton());
    tick();
    EXPECT_FALSE (tinted()) << "never while learning";
    renderStream (*processor, songfixtures::resonantNoiseSong (10.0), { timerBlockSize, {}, {} });
    tick();
    const auto progress = access.learnStatus().getText();
    EXPECT_TRUE (progress.startsWith ("Learning... ") && progress.endsWith (" s of 30 s (silence is skipped)")
                 && progress.fromFirstOccurrenceOf ("... ", false, false).getDoubleValue() > 9.0)
        << progress;
    click (access.learnButton());
    play (silentBlock());
    tick();

    EXPECT_TRUE (access.learnStatus().getText().startsWith ("1 resonance found (")) << access.learnStatus().getText();
    const auto point = page->getPointInfo (0);
    EXPECT_TRUE (point.on);
    // Converts the distance from 3000 Hz into grid steps, at 479 steps per three decades. For
    // example, 3014.5 Hz gives 479 · log10(1.00483) / 3 ≈ 0.33 steps, which is within the one-step
    // tolerance.
    const double gridSteps = 479.0 * std::log10 (point.freq / 3000.0) / 3.0;
    EXPECT_LE (std::abs (gridSteps), 1.0) << point.freq << " Hz";
    EXPECT_EQ (tintByTab(), std::vector<bool> (ResonancePanel::tabCount, false)) << "gone after a LEARN";

    // The next click empties the curves: the tint returns once the capture has ended.
    page->setTab (ResonancePanel::RES);
    // This click starts a new capture, which empties the learned curves. Once the stop completes,
    // nothing is learned, so the tint returns on the LEARN tabs.
    click (access.learnButton());
    tick();
    EXPECT_FALSE (tinted());
    click (access.learnButton());
    play (silentBlock());
    EXPECT_EQ (tintByTab(), learnTabs());
}

// The tint's colour is fixed at (255, 140, 26). Its alpha follows `(pulse · 0.55 + 0.35) · 255`,
// so a pulse of 0 gives 89.25 and a pulse of 1 gives 229.5. The bounds checked are 89 and 230. The
// property stores the ARGB value through an `int`.
TEST_F (PageTimer, TintPulsesInTheLearnOrange)
{
    page->setTab (ResonancePanel::RES);
    std::set<int> alphas;
    for (int i = 0; i < 40; ++i)
    {
        tick();
        ASSERT_TRUE (tinted());
        const auto colour = juce::Colour ((juce::uint32) (int) access.learnButton().getProperties()["nagColour"]);
        EXPECT_EQ (colour.withAlpha ((juce::uint8) 0xFF), juce::Colour (255, 140, 26));
        EXPECT_NEAR (colour.getAlpha(), (access.learnPulse() * 0.55 + 0.35) * 255.0, 0.51);
        alphas.insert (colour.getAlpha());
    }
    EXPECT_GT (alphas.size(), 20u) << "it pulses";
    EXPECT_GE (*alphas.begin(), 89);
    EXPECT_LE (*alphas.rbegin(), 230);
}

TEST_F (PageTimer, ReferenceNoticeShowsOncePerResult)
{
    tick (2);
    EXPECT_TRUE (dialogs.notices.empty()) << "nothing old is shown";

    // `processor->timerCallback()` passes the delivered result on to the page. The page's tick
    // then shows it once, with the file messages after a fixed lead-in. An empty message shows no
    // notice.
    processor->deliverMatchReference ({}, {}, "drama.wav: too short or too quiet.");
    processor->timerCallback();
    tick (3);
    ASSERT_EQ (dialogs.notices.size(), 1u);
    EXPECT_EQ (dialogs.notices[0].kind, UiDialogs::Notice::Kind::information);
    EXPECT_EQ (dialogs.notices[0].title, "MATCH reference");
    EXPECT_EQ (dialogs.notices[0].message, "Some files could not be used:\n\ndrama.wav: too short or too quiet.");

    processor->deliverMatchReference ({}, {}, {});
    processor->timerCallback();
    tick (2);
    EXPECT_EQ (dialogs.notices.size(), 1u) << "an empty message shows nothing";

    processor->deliverMatchReference ({}, {}, "a.mp3: can't read this file.");
    processor->timerCallback();
    tick();
    EXPECT_EQ (dialogs.notices.size(), 2u);
}

TEST_F (PageTimer, EachMeterValueTakesOneHistorySlotAndNonFiniteCountsAsZero)
{
    // The probe gives read-only access to the engine, so `const_cast` is used to store meter
    // values directly.
    auto& engine = const_cast<TransStftEngine&> (PlenwickAudioProcessorProbe{ *processor }.trans());
    auto& trans = access.trans();
    engine.liftMeterDb.store (4.5f);
    engine.boostMeterDb.store (std::numeric_limits<float>::quiet_NaN());
    // Each tick appends one value per history. A NaN is stored as 0.
    tick();
    ASSERT_EQ (trans.liftHistory.size(), (size_t) ResonancePanel::historyLength);
    EXPECT_EQ (trans.liftHistory.back(), 4.5f);
    EXPECT_EQ (trans.boostHistory.back(), 0.0f);

    engine.boostMeterDb.store (std::numeric_limits<float>::infinity());
    // The 4.5 moves back one slot. The newest slot reads 0, because a meter value is taken once
    // and the next tick starts from 0. Infinity also becomes 0.
    tick();
    EXPECT_EQ (trans.liftHistory[88], 4.5f);
    EXPECT_EQ (trans.liftHistory[89], 0.0f) << "taken once: the next tick starts from 0";
    EXPECT_EQ (trans.boostHistory.back(), 0.0f);
    for (const auto* history : { &trans.liftHistory, &trans.boostHistory, &trans.limitHistory, &access.ny().nyGrHistory,
                                 &access.ny().glueGrHistory })
    {
        EXPECT_EQ (history->size(), (size_t) ResonancePanel::historyLength);
        for (float value : *history)
            EXPECT_TRUE (std::isfinite (value));
    }
}

// A point's button text turns orange (255, 153, 51) when it is on, and translucent white
// (0x73FFFFFF) when it is off.
TEST_F (PageTimer, PointButtonsShowWhichPointsAreOn)
{
    setPlain ("resOn3", 1.0f);
    setPlain ("resOn0", 0.0f);
    tick();
    const auto& buttons = access.res().pointButtons;
    EXPECT_EQ (buttons[3].findColour (juce::TextButton::textColourOffId), juce::Colour (255, 153, 51));
    EXPECT_EQ (buttons[0].findColour (juce::TextButton::textColourOffId), juce::Colour (0x73FFFFFFu));
}

// The strip repaints once for each change it draws, an enable switch or the chain order, never
// just because a tick ran. The graph repaints on every tick on pages driven by live meters, CRUSH
// among them. On the other pages it repaints only on a change, unless the tint or dynamic cuts
// force a repaint.
TEST_F (PageTimer, StripAndGraphRepaintOnlyWhenWhatTheyDrawChanged)
{
    page->setTab (ResonancePanel::CRUSH); // no tint here
    tick();
    RepaintCounter strip (access.strip());
    tick (3);
    EXPECT_EQ (strip.count(), 0) << "nothing changed";

    setPlain ("crushEnabled", 1.0f - plain ("crushEnabled"));
    tick (3);
    EXPECT_EQ (strip.count(), 1) << "an enable switch changed once";

    auto order = processor->getChainOrder();
    std::swap (order[0], order[5]);
    ASSERT_TRUE (processor->setChainOrder (order));
    tick (2);
    EXPECT_EQ (strip.count(), 2) << "the order changed once";

    // The graph: every tick on the pages drawn from live meters, else on change only.
    RepaintCounter graph (access.graph());
    tick (3);
    EXPECT_EQ (graph.count(), 3);

    page->setTab (ResonancePanel::RES);
    setPlain ("resDynamic", 0.0f);
    // Something learned, so that no tint repaints the graph.
    {
        prepare();
        click (access.learnButton());
        renderStream (*processor, songfixtures::resonantNoiseSong (4.0), { timerBlockSize, {}, {} });
        click (access.learnButton());
        play (silentBlock());
        tick (2); // the tick that finishes a LEARN decided the tint before it
        ASSERT_FALSE (tinted()) << access.learnStatus().getText();
    }
    // One tick to settle after LEARN, before the counter is reset.
    tick();
    graph.reset();
    tick (3);
    EXPECT_EQ (graph.count(), 0) << "nothing changed";
    setPlain ("resDepth", 40.0f);
    tick (3);
    EXPECT_EQ (graph.count(), 1) << "DEPTH changed once";
    // With dynamic cuts on and enabled, the graph repaints on every tick, because the cuts move.
    setPlain ("resDynamic", 1.0f);
    setPlain ("resEnabled", 1.0f);
    graph.reset();
    tick (3);
    EXPECT_EQ (graph.count(), 3) << "dynamic cuts move every tick";
}
