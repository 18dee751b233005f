#pragma once

namespace validation
{
/** Makes a bare X server (Xvfb without a window manager) usable for the framework's windows;
    false when there is no X display at all. Call it before the framework opens its display.

    Such a server lacks the atoms every desktop defines, and the framework sets WM_PROTOCOLS on
    its windows without checking that it exists, which the server answers with a fatal error.
    This defines them, as a window manager does at start, and keeps a connection open so that
    the server does not reset and forget them. */
bool prepareBareDisplay();
} // namespace validation
