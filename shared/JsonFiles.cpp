/*
 * Reads, parses, writes and locates the user's JSON documents. parse first scans bracket depth and
 * only then hands the text to JUCE's parser. toText walks a var recursively through write, which
 * sends strings to writeString and doubles to formatNumber. replaceUserFile stores the result with
 * CRLF line ends through a temporary file. readUserFile checks the file's type and size before it
 * reads. userSubfolder, jsonFilesIn and fileInFolder find files under the per-user data folder.
 */
#include "shared/JsonFiles.h"

#include "platform/Platform.h"

#include <cmath>
#include <filesystem>

namespace JsonFiles
{
namespace
{
// Our documents nest six levels at most.
constexpr int maxNesting = 64;

// Brackets inside string literals do not count, and an escaped quote does not end a string, so
// "a\"[" is one string. Closing brackets lower the depth, so siblings do not add up: "[[],[]]"
// peaks at 2. The scan fails as soon as the depth passes maxNesting.
bool nestingIsShallow (const juce::String& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}

// Drops trailing zeros of the fraction, keeping one digit after the point.
juce::String trimFraction (const juce::String& digits)
{
    const int point = digits.indexOfChar ('.');
    if (point < 0)
        return digits;

    int end = digits.length();
    // The loop stops two characters after the point: "20.500" becomes "20.5" and "20.000" becomes
    // "20.0". Text without a point is returned unchanged.
    while (end > point + 2 && digits[end - 1] == '0')
        --end;
    return digits.substring (0, end);
}

// JUCE's scientific form, with its mantissa trimmed and the exponent's sign and leading zeros
// removed: 1.0e7 gives "1.000000000000000e+07", which becomes "1.0e7". For 0.0 the exponent "+00"
// trims to nothing, so the result is just "0.0".
juce::String exponentForm (double value)
{
    const juce::String full (value, 15, true); // "d.ddddddddddddddde+XX"
    const int e = full.indexOfIgnoreCase ("e");
    if (e < 0)
        return trimFraction (full);

    const auto mantissa = trimFraction (full.substring (0, e));
    auto exponent = full.substring (e + 1);
    const bool negative = exponent.startsWithChar ('-');
    exponent = exponent.trimCharactersAtStart ("+-").trimCharactersAtStart ("0");
    if (exponent.isEmpty())
        return mantissa;
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// Enough decimals for the value's magnitude, never more than 15.
int decimalsFor (double magnitude)
{
    // Integer digits plus decimals come to 16 throughout: 3.5 gets 15 decimals, and 123456.5 gets
    // 10.
    if (magnitude < 10.0)
        return 15;
    if (magnitude < 100.0)
        return 14;
    if (magnitude < 1000.0)
        return 13;
    if (magnitude < 10000.0)
        return 12;
    if (magnitude < 100000.0)
        return 11;
    return 10;
}

void writeString (juce::MemoryOutputStream& out, const juce::String& s)
{
    out << '"';
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\a': out << "\\a"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c >= 32 && c < 127)
                {
                    out << (char) c;
                }
                else
                {
                    juce::CharPointer_UTF16::CharType units[2]{};
                    juce::CharPointer_UTF16 utf16 (units);
                    utf16.write (c);
                    // More than two bytes in UTF-16 means write filled both units.
                    const int count = juce::CharPointer_UTF16::getBytesRequiredFor (c) > 2 ? 2 : 1;
                    for (int i = 0; i < count; ++i)
                        out << "\\u" << juce::String::toHexString ((int) units[i]).paddedLeft ('0', 4);
                }
                break;
        }
    }
    out << '"';
}

void writeSpaces (juce::MemoryOutputStream& out, int count) { out.writeRepeatedByte (' ', (size_t) count); }

// indent is the column of the current value, and members and elements go two further. Doubles are
// tested before integers so that they pass through formatNumber: an int 20 prints "20", but a
// double 20.0 prints "20.0".
void write (juce::MemoryOutputStream& out, const juce::var& v, int indent)
{
    if (v.isString())
    {
        writeString (out, v.toString());
    }
    else if (v.isVoid() || v.isUndefined())
    {
        out << "null";
    }
    else if (v.isBool())
    {
        out << ((bool) v ? "true" : "false");
    }
    else if (v.isDouble())
    {
        out << formatNumber ((double) v);
    }
    else if (v.isInt() || v.isInt64())
    {
        out << v.toString();
    }
    else if (const auto* array = v.getArray())
    {
        out << '[';
        // Line breaks only for a non-empty array, so an empty one stays "[]".
        if (!array->isEmpty())
        {
            out << "\r\n";
            for (int i = 0; i < array->size(); ++i)
            {
                writeSpaces (out, indent + 2);
                write (out, array->getReference (i), indent + 2);
                // A comma after every element except the last.
                out << (i < array->size() - 1 ? ",\r\n" : "\r\n");
            }
            writeSpaces (out, indent);
        }
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        out << "{\r\n";
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            writeSpaces (out, indent + 2);
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i), indent + 2);
            out << (i < properties.size() - 1 ? ",\r\n" : "\r\n");
        }
        writeSpaces (out, indent);
        out << '}';
    }
    else
    {
        // Methods and binary blocks have no JSON form.
        out << "null";
    }
}

// Every line end as CRLF, whatever the text held.
juce::String withCrlf (const juce::String& text)
{
    // CRLF and lone CR are folded to LF first, so the last replace cannot double them: "a\r\nb"
    // becomes "a\r\nb" and not "a\r\r\nb".
    return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
}
} // namespace

juce::var parse (const juce::String& text)
{
    // The depth screen runs before JUCE's recursive parser. A too-deep text and a failed parse
    // both give a void var.
    if (!nestingIsShallow (text))
        return {};

    juce::var result;
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}

juce::String formatNumber (double value)
{
    if (!std::isfinite (value))
        return "null";

    const double magnitude = std::abs (value);
    // Zero lands here too, as its magnitude is below 1.0e-5.
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return exponentForm (value);

    // The int cast is in range, since the magnitude is below a million here.
    if ((double) (int) value == value)
        return juce::String (value, 1);

    // 0.1 is written "0.100000000000000" with 15 decimals and trimmed to "0.1".
    return trimFraction (juce::String (value, decimalsFor (magnitude)));
}

juce::var makeObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    // The var holds the object from the start. The properties keep their insertion order, which
    // toText reproduces.
    const juce::var result (object);
    for (const auto& [key, value] : members)
        object->setProperty (key, value);
    return result;
}

juce::var objectOfNonEmptyLists (std::initializer_list<std::pair<juce::Identifier, juce::Array<juce::var>>> lists)
{
    auto* object = new juce::DynamicObject();
    const juce::var result (object);
    for (const auto& [key, list] : lists)
        if (!list.isEmpty())
            object->setProperty (key, list);
    // When no list held entries, the empty object is dropped along with result.
    return object->getProperties().isEmpty() ? juce::var() : result;
}

juce::String toText (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value, 0);
    return out.toUTF8();
}

bool readUserFile (const juce::File& file, juce::String& text)
{
    // Cleared first, so every false return leaves text empty.
    text.clear();
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    // FIFOs and devices would block or never end.
    if (file.getFullPathName().isEmpty() || !std::filesystem::is_regular_file (path, error))
        return false;

    const auto size = std::filesystem::file_size (path, error);
    if (error || size > (std::uintmax_t) maxUserFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    // Reading at most one byte past the cap catches a file that grew after the size check.
    in.readIntoMemoryBlock (bytes, (ssize_t) maxUserFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxUserFileBytes)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto length = (int) bytes.getSize();
    // An empty file is a success with empty text.
    if (length == 0)
        return true;

    if (juce::CharPointer_UTF8::isValidString (data, length))
    {
        text = juce::String::createStringFromData (data, length);
        return true;
    }

    juce::String latin1;
    // Two bytes per character, since characters above 127 take two bytes in UTF-8.
    latin1.preallocateBytes ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        latin1 += (juce::juce_wchar) (unsigned char) data[i];
    text = latin1;
    return true;
}

bool replaceUserFile (const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory() || !target.getParentDirectory().isDirectory())
        return false;

    // The temporary lives in the target's folder. If any step below returns early, its destructor
    // removes it.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // This inner block closes the stream before the temporary replaces the target.
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        const auto utf8 = withCrlf (text).toStdString();
        if (!out.write (utf8.data(), utf8.size()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::String legalFileName (const juce::String& typedName)
{
    return juce::File::createLegalFileName (typedName.trim());
}

juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

juce::Array<juce::File> jsonFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> found;
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return found;

    // Only the folder itself is searched. The suffix test ignores case, so "A.JSON" is included.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
        if (file.getFileName().endsWithIgnoreCase (".json"))
            found.add (file);
    return found;
}

juce::File userSubfolder (const juce::String& name, bool create)
{
    const auto root = platform::userDataFolder();
    const auto rootPath = root.getFullPathName();
    // An empty or relative root gives an invalid File instead of a path under the working
    // directory.
    if (rootPath.isEmpty() || !juce::File::isAbsolutePath (rootPath))
        return {};

    const auto folder = root.getChildFile ("OrvelBrask").getChildFile (name);
    // createDirectory also makes missing parents. Its result is ignored, so the returned folder
    // may not exist.
    if (create)
        folder.createDirectory();
    return folder;
}
} // namespace JsonFiles
