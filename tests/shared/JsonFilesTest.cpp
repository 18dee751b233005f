/*
 * Tests the JsonFiles helpers: number printing, CRLF multi-line text and its round trip, rejection
 * of broken or deeply nested input, and reading, replacing, naming and listing user files on disk.
 * The file tests work inside a TemporaryFolder from the preset test support and check contents
 * with bytesOf. The round trips rely on toText of parse giving back the input byte for byte.
 */
#include "shared/JsonFiles.h"
#include "bproc/PresetTestSupport.h"
#include "shared/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using preset_tests::bytesOf;
using preset_tests::TemporaryFolder;

// Whole numbers keep a trailing .0, and widened floats print their double value to at most 15
// decimals. 1.0e6 and 0.00001 already take exponent form, while 16109.5791015625 and 0.0000123 do
// not. Exponent mantissas keep 16 significant digits, and infinity and NaN print null.
TEST (JsonFiles, NumbersAsTheWriterPrintsThem)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" },
        { 20.0, "20.0" },
        { -1.0, "-1.0" },
        { 2.4, "2.4" },
        { -0.6, "-0.6" },
        { (double) 0.7f, "0.699999988079071" },
        { (double) -2.22f, "-2.220000028610229" },
        { (double) 0.022f, "0.021999999880791" }, // 15 decimals at most, not 17
        { 16109.5791015625, "16109.5791015625" },
        { 5.990400314331055, "5.990400314331055" },
        { 1.0e6, "1.0e6" },
        { 1.0e7, "1.0e7" },
        { 12345678.901234567, "1.234567890123457e7" },
        { 0.00001, "1.0e-5" },
        { 0.0000012345678901234567, "1.234567890123457e-6" },
        { 0.000012345678901234567, "0.000012345678901" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (JsonFiles::formatNumber (c.value), juce::String (c.text)) << c.text;
}

TEST (JsonFiles, MultiLineTextWithCrlf)
{
    using JsonFiles::makeObject;
    // The empty preset document, exactly.
    EXPECT_EQ (JsonFiles::toText (makeObject ({ { "bands", makeObject ({}) } })), "{\r\n  \"bands\": {\r\n  }\r\n}");

    juce::Array<juce::var> list{ juce::var (41), juce::var (0.5),
                                 juce::var (juce::String::fromUTF8 ("a\"b\n\xc3\xa9")) };
    const auto text = JsonFiles::toText (
        makeObject ({ { "list", list }, { "empty", juce::Array<juce::var>() }, { "flag", true }, { "none", {} } }));
    EXPECT_EQ (text, "{\r\n  \"list\": [\r\n    41,\r\n    0.5,\r\n    \"a\\\"b\\n\\u00e9\"\r\n  ],\r\n"
                     "  \"empty\": [],\r\n  \"flag\": true,\r\n  \"none\": null\r\n}");

    // Read back, the document is the same.
    EXPECT_EQ (JsonFiles::toText (JsonFiles::parse (text)), text);
    // An object whose lists are all empty comes back void.
    EXPECT_TRUE (JsonFiles::objectOfNonEmptyLists ({ { "eq", {} }, { "comp", {} } }).isVoid());
}

// The embedded files are the writer's own output: parsing and writing one gives back its bytes
// (the empty VIBE preset alone is kept in its shipped LF form).
TEST (JsonFiles, EmbeddedFilesAreInTheWritersForm)
{
    for (const auto& resource : EmbeddedResources::jsonTexts())
    {
        if (resource.sourceFileName == "01_Grand_Spectrum.json")
            continue;
        EXPECT_EQ (JsonFiles::toText (JsonFiles::parse (resource.text)), resource.text) << resource.sourceFileName;
    }
}

// An unfinished object and 100000 open brackets both give void instead of a value or a crash.
TEST (JsonFiles, HostileTextParsesToNothing)
{
    EXPECT_TRUE (JsonFiles::parse ("{\"a\": ").isVoid());
    EXPECT_TRUE (JsonFiles::parse (juce::String::repeatedString ("[", 100000)).isVoid());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE (JsonFiles::parse ("{\"a\": \"" + juce::String::repeatedString ("[", 1000) + "\"}").isObject());
}

TEST (JsonFiles, ReadingUserFiles)
{
    TemporaryFolder tmp;
    juce::String text;

    EXPECT_FALSE (JsonFiles::readUserFile (tmp.file ("missing.json"), text));
    EXPECT_FALSE (JsonFiles::readUserFile (tmp.folder, text));
    EXPECT_FALSE (JsonFiles::readUserFile ({}, text));

    tmp.write ("empty.json", {});
    EXPECT_TRUE (JsonFiles::readUserFile (tmp.file ("empty.json"), text));
    EXPECT_TRUE (text.isEmpty());

    tmp.write ("utf8.json", juce::String::fromUTF8 ("{\"n\": \"\xc3\xa9\"}"));
    EXPECT_TRUE (JsonFiles::readUserFile (tmp.file ("utf8.json"), text));
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\"n\": \"\xc3\xa9\"}"));

    // Bytes that are not UTF-8 are taken one character each.
    const char latin1[] = { '{', '"', 'n', '"', ':', '"', (char) 0xe9, '"', '}' };
    tmp.file ("latin1.json").replaceWithData (latin1, sizeof (latin1));
    EXPECT_TRUE (JsonFiles::readUserFile (tmp.file ("latin1.json"), text));
    // The lone byte 0xe9 is not valid UTF-8, so it becomes the single character of that value, and
    // the result equals the UTF-8 file's text.
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\"n\":\"\xc3\xa9\"}"));

    // A multi-megabyte file counts as unreadable.
    juce::MemoryBlock big ((size_t) JsonFiles::maxUserFileBytes + 1, true);
    // One byte over maxUserFileBytes is enough for the file to be refused.
    tmp.file ("big.json").replaceWithData (big.getData(), big.getSize());
    EXPECT_FALSE (JsonFiles::readUserFile (tmp.file ("big.json"), text));

    // A FIFO would block the reader forever.
    const auto fifo = tmp.file ("fifo.json");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (JsonFiles::readUserFile (fifo, text));
}

TEST (JsonFiles, ReplacingUserFiles)
{
    TemporaryFolder tmp;
    const auto target = tmp.file ("a.json");

    ASSERT_TRUE (JsonFiles::replaceUserFile (target, "{\n  \"x\": 1\r\n}"));
    // A lone LF becomes CRLF, while an existing CRLF is left as it is.
    EXPECT_EQ (bytesOf (target), "{\r\n  \"x\": 1\r\n}");

    ASSERT_TRUE (JsonFiles::replaceUserFile (target, "{}"));
    EXPECT_EQ (bytesOf (target), "{}");
    // Only the target is left: no temporary file stays behind.
    EXPECT_EQ (tmp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    tmp.file ("dir.json").createDirectory();
    // A directory in the way, a missing parent folder and a default File all make the replace
    // fail.
    EXPECT_FALSE (JsonFiles::replaceUserFile (tmp.file ("dir.json"), "{}"));
    EXPECT_FALSE (JsonFiles::replaceUserFile (tmp.file ("no/such/folder.json"), "{}"));
    EXPECT_FALSE (JsonFiles::replaceUserFile ({}, "{}"));
}

TEST (JsonFiles, NamesStayInsideTheFolder)
{
    TemporaryFolder tmp;
    const struct
    {
        const char* typed;
        const char* legal;
    } names[] = { { "  Mix  ", "Mix" }, { "a/b", "ab" }, { "../../x", "....x" }, { "\"#@,;:<>*^|?\\/", "" } };
    // legalFileName trims outer spaces and drops slashes and the listed punctuation but keeps
    // dots, so ../../x becomes ....x. A name made only of those characters becomes empty text, and
    // 300 characters are cut to 128.
    for (const auto& n : names)
        EXPECT_EQ (JsonFiles::legalFileName (n.typed), juce::String (n.legal)) << n.typed;
    EXPECT_EQ (JsonFiles::legalFileName (juce::String::repeatedString ("x", 300)).length(), 128);

    // getChildFile would read "~x.json" as a path in someone's home folder.
    for (const char* name : { "~x.json", "~.json", "...json", ".json" })
        EXPECT_EQ (JsonFiles::fileInFolder (tmp.folder, name).getParentDirectory(), tmp.folder) << name;
}

TEST (JsonFiles, ListsJsonFilesIgnoringCaseAndHiddenFiles)
{
    TemporaryFolder tmp;
    for (const char* name : { "a.json", "B.JSON", "c.Json", "d.txt", "json", ".hidden_temp1.json" })
        tmp.write (name, "{}");
    tmp.file ("sub.json").createDirectory();
    tmp.file ("sub.json").getChildFile ("inner.json").replaceWithText ("{}");

    juce::StringArray names;
    for (const auto& f : JsonFiles::jsonFilesIn (tmp.folder))
        names.add (f.getFileName());
    names.sort (true);
    // Extensions match in any case. Dot-prefixed files, other extensions, directories even when
    // named .json, and files inside subfolders are all left out.
    EXPECT_EQ (names, juce::StringArray ("a.json", "B.JSON", "c.Json"));
    EXPECT_TRUE (JsonFiles::jsonFilesIn ({}).isEmpty());
}
