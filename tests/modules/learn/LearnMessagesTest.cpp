/*
 * Checks the user-facing texts of the learn feature: the result message with its resonance count
 * and learned seconds, the glue threshold note, and the not-enough-music message, each with one
 * decimal place. The second test switches the C locale to one with a decimal comma and expects the
 * same text with a point.
 */
#include "modules/learn/LearnMessages.h"

#include <clocale>
#include <gtest/gtest.h>

TEST (LearnMessages, Texts)
{
    // Result and glue values round to one decimal: 12.25 becomes 12.3, and -0.04 becomes 0.0
    // rather than -0.0. In the not-enough-music text, 35 frames (2.987 s) still read 2.9, so that
    // value is never shown as 3.0.
    const struct
    {
        juce::String text;
        const char* expected;
    } cases[] = {
        { learnResultMessage (1, 9.93) + glueThresholdNote (-21.34f),
          "1 resonance found (9.9 s learned). Glue threshold -21.3 dB." },
        { learnResultMessage (3, 30.0), "3 resonances found (30.0 s learned)." },
        { learnResultMessage (7, 12.25), "7 resonances found (12.3 s learned)." },
        { learnResultMessage (0, 3.072), "No resonances found (3.1 s learned)." },
        { glueThresholdNote (0.0f), " Glue threshold 0.0 dB." },
        { glueThresholdNote (-0.04f), " Glue threshold 0.0 dB." },
        { glueThresholdNote (-60.0f), " Glue threshold -60.0 dB." },
        // 34 frames of 4096 at 48 kHz; 35 frames (2.99 s) still reads below 3 s.
        { notEnoughMusicMessage (34 * 4096 / 48000.0),
          "Not enough music heard (2.9 s) - play at least 3 s and try again." },
        { notEnoughMusicMessage (35 * 4096 / 48000.0),
          "Not enough music heard (2.9 s) - play at least 3 s and try again." },
        { notEnoughMusicMessage (0.0), "Not enough music heard (0.0 s) - play at least 3 s and try again." },
        { notEnoughMusicMessage (1.9), "Not enough music heard (1.9 s) - play at least 3 s and try again." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

// A host may run with a locale whose decimal mark is a comma.
TEST (LearnMessages, DecimalPointWhateverTheLocale)
{
    // Saves the current locale so it can be restored both on the skip path and after the checks.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8" })
        if (std::setlocale (LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',')
        {
            switched = true;
            break;
        }
    if (!switched)
    {
        std::setlocale (LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }

    EXPECT_EQ (learnResultMessage (2, 9.93), "2 resonances found (9.9 s learned).");
    EXPECT_EQ (glueThresholdNote (-21.34f), " Glue threshold -21.3 dB.");
    std::setlocale (LC_ALL, previous.c_str());
}
