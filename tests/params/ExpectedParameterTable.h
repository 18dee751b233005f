#pragma once

#include <string>
#include <vector>

// Every parameter of the plug-in, written out by hand (families by their naming
// rule) so that the layout can be checked against it entry by entry.
struct ExpectedParameter
{
    enum class Kind
    {
        floating,
        boolean,
        choice
    };

    std::string id, name;
    Kind kind = Kind::floating;
    float start = 0, end = 0, interval = 0;
    float centre = 0;       // 0: linear
    float defaultValue = 0; // own units; bool 0 / 1; choice index
    std::string formatter;  // formatter name, empty for the framework's own text
    std::vector<std::string> choices;
};

struct LibraryLists
{
    std::vector<std::string> vibePresets, aeqPresets, matchProfiles;
};

std::vector<ExpectedParameter> expectedParameters (const LibraryLists& libraries);
