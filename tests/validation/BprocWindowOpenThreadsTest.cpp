#include "bproc_ui/BprocView.h"
#include "core/PlenwickAudioProcessor.h"
#include "editor/PlenwickAudioProcessorEditor.h"

#include "support/NoisePlayer.h"
#include "support/Signals.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::DialogWindow* modalBprocWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)))
            if (dynamic_cast<BandProcUi::BprocView*> (window->getContentComponent()) != nullptr)
                return window;
    return nullptr;
}

juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace

// The editor's BPROC button opens the band-processor window round after round while a host's
// audio thread plays; each round previews a band under the pointer and closes the window with
// Escape or by deleting it, as a host would. The last window is still open, hovering, when the
// processor goes. The ThreadSanitizer job runs this program with the validation.
TEST (Threads, BprocButtonWindowOpensAndClosesWhileAudioRunsWithAHoverPreview)
{
    if (!OrvelHost::prepareBareDisplay())
        GTEST_SKIP() << "no X display: CTest runs this on an Xvfb of its own";

    auto processor = std::make_unique<PlenwickAudioProcessor>();
    processor->prepareToPlay (48000.0, 512);

    testing_support::NoisePlayer audio (*processor, 7);

    auto* mm = juce::MessageManager::getInstance();
    auto editor = std::make_unique<PlenwickAudioProcessorEditor> (*processor);
    auto* bproc = findButton (*editor, "BPROC");
    ASSERT_NE (bproc, nullptr);

    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round)
    {
        bproc->triggerClick();
        mm->runDispatchLoopUntil (20);
        auto* window = modalBprocWindow();
        ASSERT_NE (window, nullptr) << "round " << round;
        auto& view = *dynamic_cast<BandProcUi::BprocView*> (window->getContentComponent());
        view.selectModule (BprocUi::Model::moduleKey (round));
        auto& spectrum = view.spectrum;
        const int band = (round * 5) % 21;
        const juce::Point<float> top (spectrum.columnX (band) + spectrum.pitch() / 2.0f, 60.0f);
        spectrum.trackPointer (top, top.toInt());
        mm->runDispatchLoopUntil (120); // the spectrum's and the window's timers tick with audio in the scope

        if (round == rounds - 1)
            break; // stays open for the processor to close
        if (round % 2 == 0)
            static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            delete window;
        mm->runDispatchLoopUntil (20);
        EXPECT_EQ (modalBprocWindow(), nullptr) << "round " << round;
    }

    editor.reset();
    ASSERT_NE (modalBprocWindow(), nullptr) << "the window outlives the editor";
    mm->runDispatchLoopUntil (50);

    audio.stop();
    EXPECT_FALSE (audio.heardNonFinite());
    EXPECT_GT (audio.blocks(), rounds) << "audio ran all along";

    processor->releaseResources();
    processor.reset();
    EXPECT_EQ (modalBprocWindow(), nullptr) << "the processor closed it";
    mm->runDispatchLoopUntil (20);
}
