#include "tools/host/HostCommands.h"

#include <juce_events/juce_events.h>

#include <clocale>
#include <iostream>

int main (int argc, char** argv)
{
    // Hosts run in the user's locale, and so does ours: the plug-in's texts are read as a
    // host reads them, whatever the decimal mark of that locale.
    std::setlocale (LC_ALL, "");

    // The hosted plug-in and the framework's VST3 host need a message manager on this thread.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << OrvelHost::usageText();
        return args.isEmpty() ? 2 : 0;
    }

    juce::MemoryOutputStream out, err;
    const int result = OrvelHost::runCommand (args, out, err);
    std::cout << out.toString();
    std::cerr << err.toString();
    return result;
}
