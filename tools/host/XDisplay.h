#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace OrvelHost
{

/** Makes a bare X server (Xvfb without a window manager) usable for the framework's windows,
    ours and the plug-in's; false when there is no X display at all. Call it before the framework
    opens its display.

    Such a server lacks the atoms every desktop defines, and the framework sets WM_PROTOCOLS on
    its windows without checking that it exists, which the server answers with a fatal error.
    This defines them, as a window manager does at start, and keeps a connection open so that
    the server does not reset and forget them. */
bool prepareBareDisplay();

/** The pixels of an area of a window as the X server holds them, with every window inside it
    (the plug-in draws into an embedded window of its own, which a snapshot of our component
    would miss). The area is clipped to the window; nothing when the display or the window is
    gone or the area is empty. */
std::optional<juce::Image> grabWindowArea (unsigned long window, juce::Rectangle<int> area);

/** Whether a window holds a mapped window two levels down: the plug-in's own window inside the
    embedding window the framework's host puts into its top-level window. Its size goes to
    `size` when found. */
bool findEmbeddedWindow (unsigned long window, juce::Rectangle<int>& size);

/** Writes a PNG through a temporary file, then replaces the target. */
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);

} // namespace OrvelHost
