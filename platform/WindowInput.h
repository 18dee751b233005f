#pragma once

// The plug-in's windows take their mouse and key events from the window system's connection when
// the host reports data on it. On X11 the framework also reads that connection while it paints,
// and events read then wait in the client library's queue with nothing left to report: a click
// stays unhandled until the next traffic, which on a busy machine can be never.
namespace platform
{
// Hands events already read from the window system's connection to the windows now. Cheap when
// there are none; call it from a message-thread timer. Does nothing where there is no such queue.
void handOnQueuedWindowInput();
} // namespace platform
