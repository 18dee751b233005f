#pragma once

#include <juce_core/juce_core.h>

namespace OrvelHost
{

/** Runs one command line of the host (without the program name) and writes JSON to out
    and messages to err. Returns the process exit code: 0 on success, 1 when the command
    failed, 2 for a usage error. */
int runCommand (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err);

/** The help text. */
juce::String usageText();

} // namespace OrvelHost
