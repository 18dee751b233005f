/*
 * Interns the window-manager atoms on one static X connection and syncs before reporting success.
 */
#include "BareDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace validation
{
bool prepareBareDisplay()
{
    static Display* const display = XOpenDisplay (nullptr); // open for the program's life
    if (display == nullptr)
        return false;

    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
    // The round trip makes the server create every atom before the framework opens its own
    // connection.
    XSync (display, False);
    return true;
}
} // namespace validation
