/*
 * Drives the BPROC button's dialog on a real processor through the editor fixture. Each test opens
 * the editor, clicks the button, finds the modal dialog and its BprocView, then acts on the view
 * or its spectrum and checks the model, the processor's parameters, the host's events or the
 * sound. Sound is measured by playing a 527 Hz sine through processBlock and comparing its RMS
 * with a reading taken before any change. TearDown deletes every dialog still modal before the
 * fixture's own teardown, so a failing test leaves no window for the next.
 */
#include "bproc_ui/BprocWindow.h"
#include "bproc_ui/BprocView.h"
#include "bproc_ui/OrvelBprocModel.h"
#include "support/EditorFixture.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::HostRecorder;
using testing_support::mouseEventAt;

namespace
{
// True only when JUCE knows a primary display, whose user area the centring check reads.
bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// The BPROC button's window on the real processor. JUCE's windows need a display: CTest runs these
// on an Xvfb of their own.
class BprocWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        // A bare Xvfb lacks the window manager's atoms that a native title bar sets (the X server
        // would end the program): the display is prepared as our host prepares it.
        if (!OrvelHost::prepareBareDisplay() || !hasDisplay())
            GTEST_SKIP() << "no X display";
        prepareProcessor();
    }

    void TearDown() override
    {
        // Each delete takes one dialog off the modal list, so the loop ends once openWindow finds
        // none, and no dialog outlives the test.
        while (auto* window = openWindow())
            delete window;
        EditorFixture::TearDown();
    }

    // Returns the first modal component that is a DialogWindow, whatever its content, or null when
    // none is modal.
    static juce::DialogWindow* openWindow()
    {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)))
                return window;
        return nullptr;
    }

    // A null window, or a dialog whose content is not a BprocView, gives null, so tests can chain
    // this straight onto clickBproc.
    static BandProcUi::BprocView* contentOf (juce::DialogWindow* window)
    {
        return window != nullptr ? dynamic_cast<BandProcUi::BprocView*> (window->getContentComponent()) : nullptr;
    }

    // Forty milliseconds of message loop let posted deletions, repaints and modal changes happen
    // before the next check.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (40); }

    // With ORVEL_E2E_PNG_DIR set, the window as the X server shows it, for a person to look at.
    static void keepPicture (juce::DialogWindow& window)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("ORVEL_E2E_PNG_DIR", {});
        auto* peer = window.getPeer();
        if (folder.isEmpty() || peer == nullptr)
            return;
        // Ten settles, about 400 ms, give the server time to map and paint the window before the
        // grab.
        for (int i = 0; i < 10; ++i)
            settle(); // mapped and painted
        juce::String error;
        // The peer's native handle is the X window id the grab needs; an unset folder or a window
        // with no peer returns silently, while a missing picture or a failed write is a test
        // failure.
        const auto picture = OrvelHost::grabWindowArea (
            (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), window.getLocalBounds());
        if (!picture.has_value()
            || !OrvelHost::writePng (*picture, juce::File (folder).getChildFile ("bproc-window.png"), error))
            ADD_FAILURE() << "cannot keep the window's picture " << error;
    }

    juce::DialogWindow* clickBproc()
    {
        // The dialog is already modal when the click returns, so openWindow finds it without
        // settling.
        testing_support::click (button ("BPROC"));
        return openWindow();
    }

    // The top of the value area in the middle of band: the highest value the module allows.
    static juce::Point<float> topOf (BandProcUi::SpectrumView& spectrum, int band)
    {
        // Half the pitch past columnX puts x in the middle of the band's column.
        return { spectrum.columnX (band) + spectrum.pitch() / 2.0f, 18.0f };
    }

    // RMS of the last blocks of a 527 Hz sine played through the processor.
    float rmsAt527Hz()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int counted = 0;
        // Sixty blocks of 512 at the 48 kHz the sine assumes: the first 40 let the processor
        // settle, and only channel 0 of the last 20, 10240 samples, is averaged.
        for (int b = 0; b < 60; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float v =
                    0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 527.0 * (phase++) / 48000.0);
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            processor->processBlock (block, midi);
            if (b >= 40)
                for (int i = 0; i < 512; ++i, ++counted)
                    sum += (double) block.getSample (0, i) * block.getSample (0, i);
        }
        // The result is linear; tests turn a ratio of two readings into dB, so a boost that
        // doubles the RMS reads 20 log10(2), about 6 dB.
        return (float) std::sqrt (sum / counted);
    }

    juce::int64 phase = 0;
};
} // namespace

TEST_F (BprocWindow, ButtonOpensOneModalCentredWindow)
{
    openEditor();
    // Counted before the click, so the check below proves the dialog is exactly one new desktop
    // window.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto* window = clickBproc();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    EXPECT_EQ (window->getName(), "BPROC");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour::fromFloatRGBA (0.05f, 0.05f, 0.05f, 1.0f));

    auto* view = contentOf (window);
    ASSERT_NE (view, nullptr);
    // The view's size on first opening; the shared-state test expects a height of 424 after its
    // changes.
    EXPECT_EQ (view->getWidth(), 1280);
    EXPECT_EQ (view->getHeight(), 376);
    EXPECT_EQ (view->title, "BPROC");
    EXPECT_FALSE (view->showMakerLink);
    EXPECT_EQ (&view->model, &bprocModelOf (*processor));

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto centre = window->getScreenBounds().getCentre();
    EXPECT_NEAR (centre.x, screen.getCentreX(), 40);
    EXPECT_NEAR (centre.y, screen.getCentreY(), 40);
    keepPicture (*window);

    // Escape closes it, and the window deletes itself and its content.
    juce::Component::SafePointer<juce::Component> content (view);
    juce::Component& asComponent = *window; // the dialog's own override is protected
    // The dialog handles Escape; the window and its content are checked only after settle, since
    // closing may finish on the message loop.
    EXPECT_TRUE (asComponent.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    settle();
    EXPECT_EQ (openWindow(), nullptr);
    EXPECT_EQ (content.getComponent(), nullptr);
    // The desktop count back at its start shows the window left the desktop, not only the modal
    // list.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}

TEST_F (BprocWindow, ALaterWindowKeepsTheSharedState)
{
    openEditor();
    auto* view = contentOf (clickBproc());
    ASSERT_NE (view, nullptr);
    // Module, range, flat view, a left click on the spectrum and a band mask written straight into
    // the model are each state the second window must show.
    view->selectModule ("HAAS");
    view->rangePill.onClick();
    view->flatPill.onClick();
    view->spectrum.mouseUp (mouseEventAt (view->spectrum, { 50.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    bprocModelOf (*processor).activeBandMask = 1u << 3;
    EXPECT_EQ (view->getHeight(), 424);
    // The view is deleted with its dialog, so the second view can only read these settings from
    // outside it.
    delete openWindow();

    view = contentOf (clickBproc());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getHeight(), 424);
    EXPECT_EQ (view->getWidth(), 1280);
    EXPECT_EQ (view->spectrum.moduleKey, "HAAS");
    EXPECT_EQ (view->spectrum.adjustRangeDb, 20.0f);
    EXPECT_TRUE (view->spectrum.flatView);
    EXPECT_EQ (view->spectrum.analyzerColour, 1);
    EXPECT_EQ (bprocModelOf (*processor).activeBandMask, 1u << 3);
}

TEST_F (BprocWindow, HoverPlaysAClickStoresInOneGestureAndLeavingReturnsToFlat)
{
    // Auto Gain (on by default) would level the boost away within a second.
    setPlain ("autoGainEnabled", 0.0f);
    // Measured before the editor opens, so it is the sound with no preview at all.
    const float flat = rmsAt527Hz();
    openEditor();
    auto* view = contentOf (clickBproc());
    ASSERT_NE (view, nullptr);
    auto& spectrum = view->spectrum;
    // The recorder starts after the window opens, so it sees only the hover and the later click.
    HostRecorder host (*processor);

    // Hovering the top of band 9 previews the module's highest value, 6 dB of EQ, in the model
    // only: the host sees no event, yet the 527 Hz tone already rises by about 6 dB, within 1 dB.
    spectrum.trackPointer (topOf (spectrum, 9), topOf (spectrum, 9).toInt());
    EXPECT_NEAR (bprocModelOf (*processor).getValue ((int) BprocKind::Eq, 9), 6.0f, 1e-4f);
    EXPECT_TRUE (host.events.empty()) << "the host does not see a preview";
    EXPECT_NEAR (20.0f * std::log10 (rmsAt527Hz() / flat), 6.0f, 1.0f) << "heard at once";
    EXPECT_TRUE (view->tip.isVisible()) << "the value bubble";

    // x = -2 lies left of the spectrum; the exit drops the preview, so the tone is back within 0.3
    // dB and the bubble hides.
    spectrum.mouseExit (mouseEventAt (spectrum, { -2.0f, 100.0f }, {}));
    EXPECT_NEAR (20.0f * std::log10 (rmsAt527Hz() / flat), 0.0f, 0.3f) << "leaving returns to flat";
    EXPECT_FALSE (view->tip.isVisible());

    // The editor closes; the window still edits.
    closeEditor();
    ASSERT_NE (openWindow(), nullptr);
    // With the editor gone, a hover then a left mouseUp on the same spot store 6 dB as directEq9
    // in a single begin-and-end gesture pair.
    spectrum.trackPointer (topOf (spectrum, 9), topOf (spectrum, 9).toInt());
    spectrum.mouseUp (mouseEventAt (spectrum, topOf (spectrum, 9), juce::ModifierKeys::leftButtonModifier));
    EXPECT_NEAR (plain ("directEq9"), 6.0f, 1e-4f);
    EXPECT_EQ (host.gestures ("directEq9"), 1);
    EXPECT_EQ (host.count (HostRecorder::Kind::gestureEnd, "directEq9"), 1);
}

TEST_F (BprocWindow, ClosingWhileHoveringLeavesNothingPending)
{
    openEditor();
    auto* view = contentOf (clickBproc());
    ASSERT_NE (view, nullptr);
    view->spectrum.trackPointer (topOf (view->spectrum, 9), {});
    ASSERT_NEAR (bprocModelOf (*processor).getValue ((int) BprocKind::Eq, 9), 6.0f, 1e-4f);

    delete openWindow(); // as a host closing it would: the view gets no mouseExit
    // Both the model's preview and the parameter are back at 0, so a window deleted mid-hover
    // neither keeps nor commits the hovered value.
    EXPECT_NEAR (bprocModelOf (*processor).getValue ((int) BprocKind::Eq, 9), 0.0f, 1e-6f);
    EXPECT_NEAR (plain ("directEq9"), 0.0f, 1e-6f);
}

TEST_F (BprocWindow, DeletingTheProcessorClosesItsWindowsEvenMidDrag)
{
    // The first pass closes an idle window; the second closes one in the middle of a right-button
    // drag, with the Q drag active.
    for (const bool midDrag : { false, true })
    {
        SCOPED_TRACE (midDrag);
        // The processor is reset at the end of each pass, so the second pass builds and prepares a
        // new one.
        if (processor == nullptr)
        {
            processor = std::make_unique<PlenwickAudioProcessor>();
            prepareProcessor();
        }
        openEditor();
        auto* view = contentOf (clickBproc());
        ASSERT_NE (view, nullptr);
        juce::Component::SafePointer<juce::Component> content (view);
        if (midDrag)
        {
            auto& spectrum = view->spectrum;
            spectrum.mouseDown (mouseEventAt (spectrum, { 300.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
            spectrum.mouseDrag (mouseEventAt (spectrum, { 320.0f, 90.0f }, juce::ModifierKeys::rightButtonModifier));
            ASSERT_TRUE (spectrum.qDragActive);
        }
        // The editor goes first, so only the processor's deletion can close the dialog; the
        // SafePointer then shows that its content was deleted too.
        closeEditor();
        processor.reset();
        EXPECT_EQ (content.getComponent(), nullptr);
        EXPECT_EQ (openWindow(), nullptr);
        // The modal list is still empty after the message loop runs.
        settle();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
