/*
 * Reads the generated BinaryData tables. count, resourceName and sourceFileName index the same
 * list and check bounds. jsonTexts walks that list, looks each entry up by name and turns the
 * ".json" ones into strings.
 */
#include "shared/EmbeddedResources.h"

#include "BinaryData.h"

namespace EmbeddedResources
{
int count() noexcept { return BinaryData::namedResourceListSize; }

const char* resourceName (int index) noexcept
{
    return juce::isPositiveAndBelow (index, count()) ? BinaryData::namedResourceList[index] : nullptr;
}

const char* sourceFileName (int index) noexcept
{
    return juce::isPositiveAndBelow (index, count()) ? BinaryData::originalFilenames[index] : nullptr;
}

std::vector<JsonText> jsonTexts()
{
    std::vector<JsonText> texts;
    for (int i = 0; i < count(); ++i)
    {
        const juce::String source (sourceFileName (i));
        int size = 0;
        const char* data = BinaryData::getNamedResource (resourceName (i), size);
        // Entries the lookup cannot find, and sources that do not end in ".json", are skipped, so
        // the result can be shorter than count().
        if (data == nullptr || !source.endsWithIgnoreCase (".json"))
            continue;

        // One character per byte (bytes above 127 as U+0080..U+00FF), up to the first NUL.
        std::vector<juce::juce_wchar> chars;
        // One slot more than the byte count, for the terminating zero.
        chars.reserve ((size_t) size + 1);
        for (int b = 0; b < size && data[b] != 0; ++b)
            chars.push_back ((juce::juce_wchar) (unsigned char) data[b]);
        // CharPointer_UTF32 reads until a zero, so the terminator bounds the string even when the
        // data held no NUL.
        chars.push_back (0);

        texts.push_back ({ resourceName (i), source, juce::String (juce::CharPointer_UTF32 (chars.data())) });
    }
    return texts;
}
} // namespace EmbeddedResources
