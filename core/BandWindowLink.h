#pragma once

// What the processor holds of the band-processor window: the window's model is made by the
// window's side on first use (bprocModelOf) and kept here, because the windows outlive the editor
// that opened them. The processor only closes them before it goes. Message thread only.
class BandWindowLink
{
public:
    virtual ~BandWindowLink() = default;

    // Deletes every band-processor window still showing this processor's model.
    virtual void closeWindows() = 0;
};
