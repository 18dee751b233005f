/*
 * Xlib helpers for the host over one connection that lasts the program's life. prepareBareDisplay
 * makes sure a set of window-manager atoms exists on the server. grabWindowArea copies part of a
 * window into a JUCE image, converting each pixel through the visual's channel masks.
 * findEmbeddedWindow looks two levels below a window for a viewable one and reports its size, and
 * writePng stores an image through a temporary file. Both window functions silence X errors while
 * they run, and sync before restoring the previous handler.
 */
#include "tools/host/XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>

namespace OrvelHost
{

namespace
{
// Our own connection, opened once and kept for the program's life (see prepareBareDisplay).
Display* connection()
{
    // A function-local static, so XOpenDisplay runs once on first use, with the display named by
    // DISPLAY. A failed open stays nullptr for every later call, and the connection is never
    // closed.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

// The position of a channel mask's lowest bit and its width, to read pixels of any visual.
struct Channel
{
    int shift = 0;
    unsigned long maximum = 0;

    explicit Channel (unsigned long mask)
    {
        if (mask == 0)
            return;
        // Shifts out the zero bits below the mask: 0xf800 gives shift 11 and maximum 0x1f.
        while ((mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        maximum = mask;
    }

    juce::uint8 read (unsigned long pixel) const
    {
        // Scales the channel to 0..255: with maximum 31, a value of 16 gives 16 × 255 / 31 = 131.
        // A zero mask reads as 0.
        return maximum == 0 ? 0 : (juce::uint8) (((pixel >> shift) & maximum) * 255ul / maximum);
    }
};
} // namespace

bool prepareBareDisplay()
{
    auto* display = connection();
    if (display == nullptr)
        return false;

    // With only_if_exists False, XInternAtom creates any of these atoms missing on the server. The
    // returned atoms are not kept.
    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    // Waits until the server has handled every request above.
    XSync (display, False);
    return true;
}

std::optional<juce::Image> grabWindowArea (unsigned long window, juce::Rectangle<int> area)
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return std::nullopt;

    // A window that is gone makes the server answer with an error: ours reports, never exits.
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes (display, (Window) window, &attributes) != 0;
    // If the window is unknown the attributes stay zero, so the area clips to empty and nothing is
    // read.
    area = area.getIntersection ({ 0, 0, attributes.width, attributes.height });

    std::optional<juce::Image> result;
    if (known && !area.isEmpty())
    {
        if (auto* pixels = XGetImage (display, (Window) window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            const Channel red (pixels->red_mask), green (pixels->green_mask), blue (pixels->blue_mask);
            // Not cleared, since the loop below writes every pixel.
            juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (pixels, x, y);
                    image.setPixelAt (x, y, juce::Colour (red.read (pixel), green.read (pixel), blue.read (pixel)));
                }
            XDestroyImage (pixels);
            result = std::move (image);
        }
    }
    // Syncing before restoring the handler makes any error from the requests above arrive while
    // the silent handler is still installed.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return result;
}

bool findEmbeddedWindow (unsigned long window, juce::Rectangle<int>& size)
{
    auto* display = connection();
    if (display == nullptr || window == 0)
        return false;

    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto children = [display] (Window parent)
    {
        Window root = 0, parentOfParent = 0, *list = nullptr;
        unsigned int count = 0;
        juce::Array<Window> found;
        if (XQueryTree (display, parent, &root, &parentOfParent, &list, &count) != 0 && list != nullptr)
        {
            found.addArray (list, (int) count);
            XFree (list);
        }
        return found;
    };

    bool found = false;
    // Only the first viewable grandchild, in the order XQueryTree lists them, sets size, at
    // position 0, 0. Later ones are still queried but ignored.
    for (auto embedding : children ((Window) window))
        for (auto inner : children (embedding))
        {
            XWindowAttributes attributes{};
            if (!found && XGetWindowAttributes (display, inner, &attributes) != 0 && attributes.map_state == IsViewable)
            {
                size = { attributes.width, attributes.height };
                found = true;
            }
        }
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return found;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    // The PNG goes to a temporary file beside the target, which replaces the target only once
    // fully written. The inner scope closes the stream before that. On failure, the temporary file
    // is deleted when it goes out of scope.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (!stream.openedOk() || !png.writeImageToStream (image, stream))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }
    if (!temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

} // namespace OrvelHost
