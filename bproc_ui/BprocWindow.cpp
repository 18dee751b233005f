#include "bproc_ui/BprocWindow.h"

#include "bproc_ui/BprocView.h"

#include <memory>
#include <vector>

namespace BandProcUi
{
juce::DialogWindow* launchBprocWindow (BprocUi::Model& model)
{
    auto view = std::make_unique<BprocView> (model, false, "BPROC", true);
    const int width = 1280, height = view->getPreferredHeight();
    view->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "BPROC";
    options.dialogBackgroundColour = juce::Colour::fromFloatRGBA (0.05f, 0.05f, 0.05f, 1.0f);
    options.content.setOwned (view.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    auto* window = options.launchAsync();

    // The dialog sizes itself around the content with JUCE's own title bar and frame (2 x 28 px)
    // before it switches to the native title bar, and keeps that size: the content would grow by
    // as much. Sized from the content again, and centred at that size.
    window->setContentComponentSize (width, height);
    window->centreAroundComponent (nullptr, window->getWidth(), window->getHeight());
    return window;
}

void closeBprocWindows (BprocUi::Model& model)
{
    // A host may destroy the plug-in on its own GUI thread after JUCE's wrapper has moved the
    // message loop to a thread of its own (on Linux, once the host's view is gone): the windows
    // must still go before the model, so that thread takes the message manager's lock, as the
    // wrapper does to make an editor there. Without a view alive there is nothing to close, and
    // no lock is taken (no loop may be running to grant it).
    std::unique_ptr<juce::MessageManagerLock> foreignThreadLock;
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || BprocView::liveCount() == 0)
            return;
        foreignThreadLock = std::make_unique<juce::MessageManagerLock>();
    }

    std::vector<juce::DialogWindow*> open;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (auto* view = dynamic_cast<BprocView*> (window->getContentComponent());
                view != nullptr && &view->model == &model)
                open.push_back (window);

    // The modal manager notices the deletion and forgets the window.
    for (auto* window : open)
        delete window;
}
} // namespace BandProcUi
