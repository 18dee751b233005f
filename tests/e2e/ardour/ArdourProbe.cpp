// Pictures for the Ardour GUI test: grabs a window from the X server as a PNG, and answers the
// few questions that test asks of such pictures. Each command's exit status is its answer
// (0 yes, 1 no, 2 bad arguments or unreadable files), with the figures behind it on stdout.
//   grab <window id> <out.png>
//   close <window id>                      asks the window to close, as a window manager's close
//                                          button does (there is none on a bare X server)
//   pixel <shot.png> <x> <y>               prints the pixel's red, green and blue (0..255)
//   drawn <shot.png> <x> <y> <scale>       the editor at (x, y) in the picture has drawn its title
//                                          and its three columns
//   differ <a.png> <b.png> <x> <y> <w> <h> [least]  the area differs in at least that many pixels
//   same <a.png> <ax> <ay> <b.png> <bx> <by> <w> <h> [tolerance]
//                                          the two areas match, channel by channel within the
//                                          tolerance, except for at most 1 % of their pixels

#include "tools/host/XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <set>

namespace
{
constexpr int yes = 0, no = 1, badArguments = 2;

juce::Image readPng (const juce::String& path)
{
    juce::FileInputStream in (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    if (!in.openedOk())
        return {};
    juce::PNGImageFormat png;
    return png.decodeImage (in);
}

// Pixels lighter than mid-grey: text and highlights on the editor's dark surfaces.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return count;
}

// Distinct colours in an area: a drawn panel has many, an empty or black one a few.
int colours (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::set<juce::uint32> seen;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            seen.insert (image.getPixelAt (x, y).getARGB());
    return (int) seen.size();
}

int grab (const juce::StringArray& args)
{
    if (args.size() != 3)
        return badArguments;
    const auto window = (unsigned long) args[1].getLargeIntValue();
    const auto image = OrvelHost::grabWindowArea (window, { 0, 0, 1 << 14, 1 << 14 });
    juce::String error;
    if (!image || !OrvelHost::writePng (*image, juce::File::getCurrentWorkingDirectory().getChildFile (args[2]), error))
    {
        std::cout << "no picture of window " << window << " " << error << "\n";
        return no;
    }
    std::cout << image->getWidth() << " " << image->getHeight() << "\n";
    return yes;
}

int close (const juce::StringArray& args)
{
    if (args.size() != 2)
        return badArguments;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return no;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) args[1].getLargeIntValue();
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay (display);
    return sent ? yes : no;
}

int pixel (const juce::StringArray& args)
{
    const auto image = readPng (args[1]);
    const juce::Point<int> at (args[2].getIntValue(), args[3].getIntValue());
    if (args.size() != 4 || !image.isValid() || !image.getBounds().contains (at))
        return badArguments;
    const auto colour = image.getPixelAt (at.x, at.y);
    std::cout << (int) colour.getRed() << " " << (int) colour.getGreen() << " " << (int) colour.getBlue() << "\n";
    return yes;
}

int drawn (const juce::StringArray& args)
{
    const auto image = readPng (args[1]);
    if (args.size() != 5 || !image.isValid())
        return badArguments;
    const juce::Point<int> origin (args[2].getIntValue(), args[3].getIntValue());
    const double scale = args[4].getDoubleValue();
    const auto onScreen = [&] (juce::Rectangle<int> editorArea)
    { return (editorArea.toDouble() * scale).toNearestInt() + origin; };

    // The title "orvel brask" in light letters, and each column (vibe, Analog EQ, processors
    // page) filled with its own drawing: the host's empty embedding window is one flat colour.
    const int title = brightPixels (image, onScreen ({ 0, 0, 420, 22 }));
    const int vibe = colours (image, onScreen ({ 0, 22, 420, 428 }));
    const int analogEq = colours (image, onScreen ({ 420, 0, 340, 450 }));
    const int processors = colours (image, onScreen ({ 760, 0, 560, 450 }));
    std::cout << "title " << title << " vibe " << vibe << " analogEq " << analogEq << " processors " << processors
              << "\n";
    const int leastTitle = juce::roundToInt (60 * scale * scale);
    return title > leastTitle && vibe > 16 && analogEq > 16 && processors > 16 ? yes : no;
}

int differ (const juce::StringArray& args)
{
    const auto a = readPng (args[1]), b = readPng (args[2]);
    if ((args.size() != 7 && args.size() != 8) || !a.isValid() || !b.isValid())
        return badArguments;
    const juce::Rectangle<int> area (args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue(),
                                     args[6].getIntValue());
    const int least = args.size() == 8 ? args[7].getIntValue() : 1;
    const auto inBoth = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int changed = 0;
    for (int y = inBoth.getY(); y < inBoth.getBottom(); ++y)
        for (int x = inBoth.getX(); x < inBoth.getRight(); ++x)
            changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    std::cout << "changed " << changed << " of " << inBoth.getWidth() * inBoth.getHeight() << "\n";
    return !inBoth.isEmpty() && changed >= least ? yes : no;
}

int same (const juce::StringArray& args)
{
    const auto a = readPng (args[1]), b = readPng (args[4]);
    if ((args.size() != 9 && args.size() != 10) || !a.isValid() || !b.isValid())
        return badArguments;
    const juce::Point<int> atA (args[2].getIntValue(), args[3].getIntValue()),
        atB (args[5].getIntValue(), args[6].getIntValue());
    const int width = args[7].getIntValue(), height = args[8].getIntValue();
    const int tolerance = args.size() == 10 ? args[9].getIntValue() : 0;
    if (!a.getBounds().contains (juce::Rectangle<int> (width, height) + atA)
        || !b.getBounds().contains (juce::Rectangle<int> (width, height) + atB) || width <= 0 || height <= 0)
    {
        std::cout << "area outside a picture\n";
        return no;
    }
    int apart = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto p = a.getPixelAt (atA.x + x, atA.y + y), q = b.getPixelAt (atB.x + x, atB.y + y);
            const int most = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()),
                                         std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                         std::abs ((int) p.getBlue() - (int) q.getBlue()));
            apart += most > tolerance ? 1 : 0;
        }
    std::cout << "apart " << apart << " of " << width * height << "\n";
    return apart * 100 <= width * height ? yes : no;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    if (args[0] == "grab")
        return grab (args);
    if (args[0] == "close")
        return close (args);
    if (args[0] == "pixel")
        return pixel (args);
    if (args[0] == "drawn")
        return drawn (args);
    if (args[0] == "differ")
        return differ (args);
    if (args[0] == "same")
        return same (args);
    std::cerr << "usage: orvel_ardour_probe grab|close|pixel|drawn|differ|same ...\n";
    return badArguments;
}
