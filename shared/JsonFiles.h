#pragma once

#include <juce_core/juce_core.h>

// JSON text and the user's JSON files (presets and profiles): a parser that refuses hostile
// nesting, the one writer every saved document goes through, size-capped reading and
// whole-file replacement.
namespace JsonFiles
{
// Larger files are treated as unreadable; the biggest legitimate document (a preset with every
// step of every knob filled) stays well below this.
constexpr juce::int64 maxUserFileBytes = 1 << 20;

// The parsed text, or a void var when it does not parse or nests deeper than any of our
// documents could (JUCE's parser recurses once per level).
juce::var parse (const juce::String& text);

// The number as the writer prints it: whole numbers with one decimal ("20.0"), others with at
// most 15 decimals and no trailing zeros, magnitudes of a million and more or up to 0.00001 in
// exponent form ("1.0e7"); a non-finite number as null.
juce::String formatNumber (double value);

// An object with these members, in this order.
juce::var makeObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> members);

// An object of the lists that hold entries, in the given order; a void var when all are empty.
juce::var objectOfNonEmptyLists (std::initializer_list<std::pair<juce::Identifier, juce::Array<juce::var>>> lists);

// Multi-line JSON: two spaces per level, one member or element per line, CRLF line ends, no
// line end after the closing brace; an empty object spans two lines, an empty array is "[]".
juce::String toText (const juce::var& value);

// The whole text of a user file, or false when it is missing, not a regular file, larger than
// maxUserFileBytes or unreadable. UTF-8 text is decoded as such, anything else byte by byte.
bool readUserFile (const juce::File& file, juce::String& text);

// Writes the text through a hidden temporary file beside the target that then replaces it, so
// the target is only ever replaced by a complete file. Line ends are written as CRLF.
bool replaceUserFile (const juce::File& target, const juce::String& text);

// The framework's legal file name of a typed name after trimming it: no path separators or
// other reserved characters, at most 128 characters.
juce::String legalFileName (const juce::String& typedName);

// The file of this name directly inside the folder. Unlike File::getChildFile, a name that
// begins with "~" stays inside the folder instead of being read as a home-relative path.
juce::File fileInFolder (const juce::File& folder, const juce::String& fileName);

// The user's "*.json" files (the match ignores case) directly inside the folder, hidden files
// left out (a crashed write leaves a hidden temporary file).
juce::Array<juce::File> jsonFilesIn (const juce::File& folder);

// A folder inside the per-user application-data folder ("OrvelBrask" / name), created with any
// missing parent (failure ignored); an invalid File when the system names no such folder, so
// that nothing is ever read from or written to the current directory.
juce::File userSubfolder (const juce::String& name, bool create);
} // namespace JsonFiles
