#include "bproc_ui/BprocWindow.h"

#include "bproc_ui/BprocView.h"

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
    // Windows live on the message thread; a model that goes elsewhere never had one.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;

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
