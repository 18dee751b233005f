/*
 * Produces corrupted and hostile variants of a saved plug-in state for robustness tests.
 * readWrappedXml takes the binary wrapper (magic word, 32-bit length, UTF-8 text) off the valid
 * blob so that XML-level variants can be rebuilt from its parsed tree, and wrapXmlText puts edited
 * text back into the same wrapper. makeDamagedStates adds byte-level damage first and, only when
 * the valid blob parses, XML edits. All randomness comes from one Random seeded by the caller.
 */
#include "tools/host/ValidationBlobs.h"

namespace OrvelHost
{

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
constexpr size_t tenMegabytes = 10u << 20;

// The XML text inside the framework's binary wrapper, or nothing.
std::unique_ptr<juce::XmlElement> readWrappedXml (const juce::MemoryBlock& blob)
{
    // The first eight bytes are the header, so a blob of only a header has no text.
    if (blob.getSize() <= 8)
        return nullptr;
    juce::MemoryInputStream in (blob, false);
    // readInt reads little-endian, matching how wrapXmlText writes the header.
    if ((juce::uint32) in.readInt() != binaryXmlMagic)
        return nullptr;
    const auto length = (size_t) (juce::uint32) in.readInt();
    // Any length up to the bytes after the header is accepted, so a blob with trailing data past
    // the text still parses.
    if (length == 0 || length > blob.getSize() - 8)
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) length));
}

juce::String repeated (char c, size_t count)
{
    return juce::String::repeatedString (juce::String::charToString (c), (int) count);
}

// Every PARAM child's value set to the same text.
juce::String withEveryValue (const juce::XmlElement& root, const juce::String& value)
{
    // Edits a copy, so the caller's parsed root is reused unchanged by every variant; only direct
    // children that already have a value attribute change.
    auto copy = root;
    for (auto* param : copy.getChildIterator())
        if (param->hasAttribute ("value"))
            param->setAttribute ("value", value);
    return copy.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::String withRootAttributes (const juce::XmlElement& root,
                                 const std::vector<std::pair<juce::String, juce::String>>& attributes)
{
    auto copy = root;
    for (const auto& [name, value] : attributes)
        copy.setAttribute (name, value);
    return copy.toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

juce::MemoryBlock wrapXmlText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    // The length goes in as 0 first and is patched after the text is written, because the text's
    // UTF-8 size is known only then.
    out.writeInt ((int) binaryXmlMagic);
    out.writeInt (0);
    out << xmlText;
    out.writeByte (0);

    juce::MemoryBlock blob = out.getMemoryBlock();
    // The size minus the 8-byte header and the 1-byte terminator: for the text "<A/>" the blob is
    // 13 bytes and the length is 4.
    const auto length = (juce::uint32) (blob.getSize() - 9);
    blob.copyFrom (&length, 4, sizeof (length)); // little-endian on every platform we build for
    return blob;
}

std::vector<LabelledBlob> makeDamagedStates (const juce::MemoryBlock& valid, juce::int64 seed)
{
    // Every random choice below comes from this one generator in a fixed order, so the same seed
    // and valid blob give the same list.
    juce::Random random (seed);
    std::vector<LabelledBlob> blobs;
    const auto add = [&blobs] (const juce::String& label, juce::MemoryBlock data) {
        blobs.push_back ({ label, std::move (data) });
    };
    const auto randomBytes = [&random] (size_t size)
    {
        juce::MemoryBlock block (size);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    };

    // Damaged bytes.
    add ("empty", {});
    add ("4 KB of random bytes", randomBytes (4096));
    add ("16 MB of random bytes", randomBytes (16u << 20));
    // Sizes at or past the valid size are skipped, so a short valid blob yields fewer truncations;
    // 8 and 9 cut exactly at, and one byte past, the header.
    for (size_t size : { (size_t) 1, (size_t) 8, (size_t) 9, valid.getSize() / 2, valid.getSize() - 1 })
        if (size < valid.getSize())
            add ("truncated to " + juce::String ((int) size) + " bytes", juce::MemoryBlock (valid.getData(), size));
    // Repeated counts take separate draws from the generator, so the three single-bit variants are
    // drawn independently.
    for (int flips : { 1, 1, 1, 8, 8, 64, 64, 512 })
    {
        auto flipped = valid;
        // With an empty valid blob no bits are flipped and each variant equals it, which also
        // keeps nextInt away from a zero range.
        for (int i = 0; i < flips && !flipped.isEmpty(); ++i)
        {
            const auto at = (size_t) random.nextInt ((int) flipped.getSize());
            flipped[at] = (char) (flipped[at] ^ (1 << random.nextInt (8)));
        }
        add (juce::String (flips) + " flipped bits", flipped);
    }
    {
        auto oversized = valid;
        oversized.append (randomBytes (16u << 20).getData(), 16u << 20);
        add ("16 MB of random bytes after a valid state", oversized);
    }
    {
        auto wrongLength = valid;
        // The length field in bytes 4 to 7 is overwritten only when text follows it; smaller blobs
        // are added unchanged.
        if (wrongLength.getSize() > 8)
        {
            const juce::uint32 huge = 0x7ffffff0;
            wrongLength.copyFrom (&huge, 4, sizeof (huge));
        }
        add ("a length field far past the end", wrongLength);
    }

    // Text cut inside the document and ending in a byte that starts a three-byte UTF-8
    // sequence: a reader that steps over the whole sequence steps over the text's end. The
    // lengths cover every remainder of the reader's four-byte allocation rounding.
    for (size_t extra = 0; extra < 4 && valid.getSize() > 64; ++extra)
    {
        // Keeps three quarters of the valid bytes plus 0 to 3 more, appends the lead byte, and
        // rewrites the length to cover everything after the header: a 200-byte state gives 151 +
        // extra bytes with a length of 143 + extra.
        juce::MemoryBlock unfinished (valid.getData(), valid.getSize() * 3 / 4 + extra);
        unfinished.append ("\xee", 1);
        const auto length = (juce::uint32) (unfinished.getSize() - 8);
        unfinished.copyFrom (&length, 4, sizeof (length));
        add ("text ending in an unfinished UTF-8 sequence (" + juce::String ((int) length) + " bytes)", unfinished);
    }

    // Well-formed XML with hostile content.
    const auto root = readWrappedXml (valid);
    // Without a parseable tree, only the byte-level variants are returned.
    if (root == nullptr)
        return blobs;

    // Each variant sets every child's value to the same text: out of range, non-finite, empty,
    // hexadecimal or comma-decimal.
    for (const char* value : { "1e38", "-1e38", "1e308", "nan", "inf", "-inf", "", "abc", "0x10", "1,5" })
        add ("every value \"" + juce::String (value) + "\"", wrapXmlText (withEveryValue (*root, value)));
    {
        auto copy = *root;
        // Only the first child gets the long value; a root without children is added unchanged.
        if (auto* first = copy.getChildElement (0))
            first->setAttribute ("value", repeated ('9', tenMegabytes));
        add ("a value of 10 MB of digits", wrapXmlText (copy.toString (juce::XmlElement::TextFormat().singleLine())));
    }

    {
        auto copy = *root;
        for (auto* param : copy.getChildIterator())
            param->setAttribute ("unknownAttribute", "1");
        // Fifty root attributes with random integer values, drawn from the shared generator.
        for (int i = 0; i < 50; ++i)
            copy.setAttribute ("unknown" + juce::String (i), random.nextInt());
        // A PARAM whose id matches nothing and an element with an unexpected tag.
        copy.createNewChildElement ("PARAM")->setAttribute ("id", "noSuchParameter");
        copy.createNewChildElement ("SOMETHING")->setAttribute ("value", "1");
        add ("unknown attributes and children",
             wrapXmlText (copy.toString (juce::XmlElement::TextFormat().singleLine())));
    }

    {
        auto copy = *root;
        auto* unknown = copy.createNewChildElement ("PARAM");
        unknown->setAttribute ("id", repeated ('x', tenMegabytes));
        unknown->setAttribute ("value", "1");
        add ("a 10 MB parameter id", wrapXmlText (copy.toString (juce::XmlElement::TextFormat().singleLine())));
    }

    const juce::String nonFiniteList = "nan,inf,-inf,1e38,-1e38,nan,inf,-inf,1e38,-1e38,nan,inf";
    const juce::String zeroList = "0,0,0,0,0,0,0,0,0,0,0,0";
    // Each attribute is set on a copy of the root, replacing any existing value; the lists hold
    // twelve entries each.
    add ("non-finite numbers in the processor's attributes",
         wrapXmlText (withRootAttributes (*root, { { "vibePresetKnobValues", nonFiniteList },
                                                   { "autoGainLearnedDb", "nan" },
                                                   { "maxLearned", nonFiniteList },
                                                   { "resSpectrumDb", nonFiniteList },
                                                   { "resTrendDb", nonFiniteList },
                                                   { "resSideTrendDb", nonFiniteList },
                                                   { "aeqPresetKnobValues", nonFiniteList },
                                                   { "surpriseModeOn", "1" },
                                                   { "aeqKnobSweeping", "1,1,1,1,1,1,1,1,1,1,1,1" },
                                                   { "aeqKnobHalfPeriodSeconds", nonFiniteList },
                                                   { "aeqKnobAmplitude", nonFiniteList },
                                                   { "aeqKnobPhaseSeconds", nonFiniteList } })));
    // chainOrder mixes repeated, out-of-range and negative entries with one 20-digit value past
    // the int64 range.
    add ("huge and zero numbers in the processor's attributes",
         wrapXmlText (withRootAttributes (*root, { { "autoGainLearnedDb", "1e308" },
                                                   { "maxLearned", "1e30,-1e30,1e30,-1e30,1e30,-1e30" },
                                                   { "surpriseModeOn", "yes" },
                                                   { "aeqKnobSweeping", "1,1,1,1,1,1,1,1,1,1,1,1" },
                                                   { "aeqKnobHalfPeriodSeconds", zeroList },
                                                   { "aeqKnobAmplitude", "1e30,1e30,1e30,1e30,1e30,1e30" },
                                                   { "chainOrder", "5,5,20,1,-3,99999999999999999999" } })));
    add ("10 MB values in the processor's attributes",
         wrapXmlText (withRootAttributes (*root, { { "chainOrder", repeated ('1', tenMegabytes) },
                                                   { "vibePresetKnobValues", repeated (',', tenMegabytes) },
                                                   { "learnSnap_mb", repeated (';', tenMegabytes) },
                                                   { "matchRefJson", repeated ('[', tenMegabytes) },
                                                   { "airFramesFile", repeated ('/', tenMegabytes) } })));
    add ("a folder and a missing file as the song",
         wrapXmlText (withRootAttributes (*root, { { "airFramesFile", "/" } })));

    // Elements nested far deeper than any state: a recursive reader must not run out of stack.
    {
        // The nesting is built as text rather than as an XmlElement tree, so producing it needs no
        // recursion here. Each level adds seven characters, which the preallocation covers.
        constexpr int depth = 100000;
        juce::String text;
        text.preallocateBytes ((size_t) depth * 8 + 64);
        text << "<PARAMETERS>";
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        text << "</PARAMETERS>";
        add ("elements nested " + juce::String (depth) + " deep", wrapXmlText (text));
    }

    // Only the root's opening and closing tags change case; children keep their names.
    add ("the root in lower case", wrapXmlText (root->toString (juce::XmlElement::TextFormat().singleLine())
                                                    .replace ("<PARAMETERS", "<parameters")
                                                    .replace ("</PARAMETERS>", "</parameters>")));
    return blobs;
}

} // namespace OrvelHost
