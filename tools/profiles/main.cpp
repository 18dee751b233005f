// Writes the five built-in MATCH genre profiles into a folder (the source tree's resources/):
//   orvel_genre_profiles <folder>
// The files are then embedded by the next build; a test checks they equal this output.

#include "shared/JsonFiles.h"
#include "tools/profiles/GenreProfiles.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvel_genre_profiles <resources folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (!folder.isDirectory())
    {
        std::cerr << "not a folder: " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& genre : GenreProfiles::genres())
    {
        const auto file = folder.getChildFile (juce::String (genre.name) + ".json");
        if (!JsonFiles::replaceUserFile (file, GenreProfiles::profileFileText (genre)))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return 0;
}
