#pragma once

// The interface between the band-processor window and the processor. The window's model
// is created on first request and owned by the processor.
namespace BprocUi
{
class Model
{
public:
    virtual ~Model() = default;

    // Bumped once per state restore; the window reloads its controls when it changes.
    virtual int getStateRestoreCount() = 0;
};
} // namespace BprocUi
