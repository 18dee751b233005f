/*
 * Checks BinaryData's generated lookups and the EmbeddedResources index built on them. Each
 * resource name must map to its source file name and size, and the 23 entries must come in a fixed
 * order. jsonTexts must return them in that same order, each text as long as its data.
 */
#include "shared/EmbeddedResources.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (EmbeddedResources, LookupByResourceName)
{
    // Size starts at -1 so the checks show that the lookup wrote it.
    int size = -1;
    const char* data = BinaryData::getNamedResource ("_01_Grand_Spectrum_json", size);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (size, 85);
    EXPECT_EQ (data[0], '{');
    EXPECT_EQ (std::string (data + 83, 2), "}\n");
    // One byte past the 85 counted ones is a zero, so the data can also be read as a C string.
    EXPECT_EQ (data[85], '\0');

    // A source file name, empty text and a null pointer all miss: the result is null and size is
    // set to 0.
    for (const char* missing : { "01_Grand_Spectrum.json", "", static_cast<const char*> (nullptr) })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    // The original-filename lookup takes only the generated name; given the file name itself, it
    // returns null.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("EDM_json"), "EDM.json");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("EDM.json"), nullptr);
}

// The 23 files in the generator's order, under the names made from their file names, with the
// shipped sizes of the files given in full (the other presets and the profiles are our own).
TEST (EmbeddedResources, TheTwentyThreeFilesInOrder)
{
    const struct
    {
        const char* name;
        const char* source;
        int bytes; // 0: designed here, size not fixed
    } table[] = {
        { "_01_Grand_Spectrum_json", "01_Grand_Spectrum.json", 85 },
        { "_02_Fennic_Polish_json", "02_Fennic_Polish.json", 4282 },
        { "_03_Fennic_Warm_Analog_json", "03_Fennic_Warm_Analog.json", 3047 },
        { "_04_Fennic_Club_Punch_json", "04_Fennic_Club_Punch.json", 3984 },
        { "_05_Fennic_Wide_Cinematic_json", "05_Fennic_Wide_Cinematic.json", 4664 },
        { "_06_Fennic_Vocal_Forward_json", "06_Fennic_Vocal_Forward.json", 2960 },
        { "_07_Fennic_Vintage_Tape_json", "07_Fennic_Vintage_Tape.json", 3518 },
        { "_08_Fennic_Deep_Dark_json", "08_Fennic_Deep_Dark.json", 4054 },
        { "_09_Fennic_Rock_Energy_json", "09_Fennic_Rock_Energy.json", 3716 },
        { "_00_Default_json", "00_Default.json", 5069 },
        { "_01_Fennic_Master_Macro_json", "01_Fennic_Master_Macro.json", 0 },
        { "_02_Fennic_Trance_EDM_json", "02_Fennic_Trance_EDM.json", 0 },
        { "_03_Fennic_Club_Techno_json", "03_Fennic_Club_Techno.json", 0 },
        { "_04_Fennic_Pop_Gloss_json", "04_Fennic_Pop_Gloss.json", 0 },
        { "_05_Fennic_Rock_Power_json", "05_Fennic_Rock_Power.json", 0 },
        { "_06_Fennic_HipHop_Knock_json", "06_Fennic_HipHop_Knock.json", 0 },
        { "_07_Fennic_Fix_Problems_json", "07_Fennic_Fix_Problems.json", 0 },
        { "_08_Fennic_Fix_Lifeless_Mix_json", "08_Fennic_Fix_Lifeless_Mix.json", 0 },
        { "EDM_json", "EDM.json", 0 },
        { "HIPHOP_json", "HIPHOP.json", 0 },
        { "POP_json", "POP.json", 0 },
        { "ROCK_json", "ROCK.json", 0 },
        { "TECHNO_json", "TECHNO.json", 0 },
    };
    // Index 23 is one past the last row and -1 is before the first; both give null.
    ASSERT_EQ (EmbeddedResources::count(), (int) std::size (table));
    EXPECT_EQ (EmbeddedResources::resourceName (23), nullptr);
    EXPECT_EQ (EmbeddedResources::sourceFileName (-1), nullptr);

    const auto texts = EmbeddedResources::jsonTexts();
    ASSERT_EQ (texts.size(), std::size (table));

    for (int i = 0; i < (int) std::size (table); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (EmbeddedResources::resourceName (i), row.name);
        EXPECT_STREQ (EmbeddedResources::sourceFileName (i), row.source);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.name), row.source);

        int size = 0;
        const char* data = BinaryData::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr);
        if (row.bytes > 0)
        {
            EXPECT_EQ (size, row.bytes);
        }

        // CRLF throughout, but for the one LF file.
        size_t lineEnds = 0, crlf = 0;
        // Counts line feeds, and among them those with a carriage return just before. The k > 0
        // test keeps a leading line feed from looking before the buffer. Row 0 must have no CRLF
        // at all, and every other row only CRLF.
        for (int k = 0; k < size; ++k)
            if (data[k] == '\n')
            {
                ++lineEnds;
                crlf += (k > 0 && data[k - 1] == '\r') ? 1 : 0;
            }
        EXPECT_GT (lineEnds, 0u);
        EXPECT_EQ (crlf, i == 0 ? 0u : lineEnds);

        // jsonTexts is indexed like the table, so its order must match the resource order.
        EXPECT_EQ (texts[(size_t) i].sourceFileName, juce::String (row.source));
        EXPECT_EQ (texts[(size_t) i].text.length(), size); // ASCII: one character per byte
    }
}
