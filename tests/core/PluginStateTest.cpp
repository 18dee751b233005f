/*
 * Tests how the audio processor saves and restores its state. Each test turns a processor's state
 * into XML or a binary blob, edits or corrupts that data, restores it into a processor, and checks
 * the result through getters and a second save. Shared helpers from the support header do the
 * work: saveXml, restoreXml, setParamInXml, paramElement and raw. Restoring is expected to keep
 * the processor sound. Bad values are clamped, defaulted or refused, a refused blob still counts
 * as a restore, and a repaired state saves back unchanged.
 */
#include "StateTestSupport.h"

#include "core/StateAttributes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace state_testing;

namespace
{
// Builds the text the processor writes for a list of count zero floats, each with six decimals and
// joined by commas; zeros (3) gives "0.000000,0.000000,0.000000".
juce::String zeros (int count)
{
    juce::StringArray pieces;
    for (int i = 0; i < count; ++i)
        pieces.add ("0.000000");
    return pieces.joinIntoString (",");
}

// Returns the attribute names in the order the element holds them, so a comparison also checks the
// order in which they were written.
juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

// Waits for the song loader thread to leave the loading state (it reports unreadable files).
int settledLoadState (AirFrames& frames)
{
    // Polls every 10 ms for at most 6000 rounds, which is about 60 seconds. It returns whatever
    // state is current then, so a load that hangs fails the caller's check rather than blocking
    // the test.
    for (int i = 0; i < 6000 && frames.getLoadState() == AirFrames::loadLoading; ++i)
        juce::Thread::sleep (10);
    return frames.getLoadState();
}

// A folder of its own under the test's home, for song files.
juce::File makeSongFolder()
{
    // getNonexistentChildFile picks a name not yet taken, so each run gets an empty folder of its
    // own.
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile ("songs", "");
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (PluginState, SaveAfterConstructionHoldsTheAlwaysWrittenAttributesInOrder)
{
    PlenwickAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    // The blob is expected to carry 4 marker bytes, then a 4-byte little-endian length, then the
    // XML text and a terminating zero byte. That makes 9 bytes of framing, so the size must be
    // above 9.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String (static_cast<const char*> (blob.getData()), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
    // The stored length counts only the text, not the 8 header bytes or the trailing zero; a blob
    // of 109 bytes must hold 100.
    EXPECT_EQ ((size_t) length, blob.getSize() - 9);
    EXPECT_EQ (blob[blob.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");

    const juce::StringArray expected{ "vibePresetKnobValues",     "chainOrder",       "airFramesFile",
                                      "aeqPresetKnobValues",      "surpriseModeOn",   "aeqKnobSweeping",
                                      "aeqKnobHalfPeriodSeconds", "aeqKnobAmplitude", "aeqKnobPhaseSeconds" };
    // Learned snapshots, references and spectra are written only when present, so a fresh save
    // holds exactly these nine attributes in this order.
    EXPECT_EQ (attributeNames (*xml), expected) << "no learned, reference or spectrum attribute";

    ASSERT_EQ (p.getVibePresets().size(), 9u);
    // The AEQ knob list holds 12 values per preset, so 108 values means 9 presets.
    ASSERT_EQ (p.getAeqPresets().size() * 12, 108u);
    EXPECT_EQ (xml->getStringAttribute ("vibePresetKnobValues"), zeros (9));
    EXPECT_EQ (xml->getStringAttribute ("chainOrder"), "0,1,2,8,3,4,7,9,5,6,10,11,12");
    EXPECT_EQ (xml->getStringAttribute ("airFramesFile"), "");
    EXPECT_EQ (xml->getStringAttribute ("aeqPresetKnobValues"), zeros (108));
    EXPECT_EQ (xml->getStringAttribute ("surpriseModeOn"), "0");
    for (auto* name : { "aeqKnobSweeping", "aeqKnobHalfPeriodSeconds", "aeqKnobAmplitude", "aeqKnobPhaseSeconds" })
        EXPECT_EQ (xml->getStringAttribute (name), zeros (12)) << name;
}

TEST (PluginState, RestoreCases)
{
    const auto songs = makeSongFolder();
    const auto song = songs.getChildFile ("song.wav");
    // On a case-sensitive file system these are two separate files, which lets the case-mismatch
    // test below tell a second load apart from no load.
    const auto sameInOtherCase = songs.getChildFile ("SONG.wav"); // Linux tells them apart
    ASSERT_TRUE (song.replaceWithText ("not audio") && sameInOtherCase.replaceWithText ("not audio"));

    PlenwickAudioProcessor reference;
    // Every case starts from this unedited save of a default processor, so each edit changes only
    // what that case is about.
    const auto fresh = saveXml (reference);
    const ChainOrderList reversed{ 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };

    using Xml = juce::XmlElement;
    using P = PlenwickAudioProcessor;
    // A case runs before on a new processor, edit on a copy of the fresh XML, then the restore,
    // then check.
    struct Case
    {
        const char* label;
        std::function<void (P&)> before;
        std::function<void (Xml&)> edit;
        std::function<void (P&)> check;
    };

    // Returns an edit that sets each listed attribute. The list is captured by value, so the edit
    // still works after this call has returned.
    const auto withAttributes = [] (std::vector<std::pair<const char*, juce::String>> attributes)
    {
        return [attributes] (Xml& xml)
        {
            for (const auto& [name, value] : attributes)
                xml.setAttribute (name, value);
        };
    };
    const auto nothing = [] (P&) {};
    // Returns a before step that restores the fresh state with some attributes changed. A case
    // then starts from stored values that a later restore must either keep or replace.
    const auto restoreFirst = [&fresh] (std::vector<std::pair<const char*, juce::String>> attributes)
    {
        return [attributes, &fresh] (P& p)
        {
            auto xml = std::make_unique<Xml> (*fresh);
            for (const auto& [name, value] : attributes)
                xml->setAttribute (name, value);
            restoreXml (p, *xml);
        };
    };
    // Used for paths that must not start a load: no song path, no status text, and the load state
    // still loadNone.
    const auto expectNoLoad = [] (P& p)
    {
        EXPECT_TRUE (p.getAirFrames().getSongPath().isEmpty());
        EXPECT_TRUE (p.getAirFrames().getStatus().isEmpty());
        EXPECT_EQ (p.getAirFrames().getLoadState(), AirFrames::loadNone);
    };

    const Case cases[] = {
        { "root tag in lower case", nothing,
          [] (Xml& xml)
          {
              xml.setTagName ("parameters");
              // Without this value the check could not tell a restore that read the lower-case
              // root from one that ignored it.
              setParamInXml (xml, "postTiltDb", 3.0);
          },
          [] (P& p)
          {
              EXPECT_FLOAT_EQ (raw (p, "postTiltDb"), 3.0f);
              EXPECT_EQ (saveXml (p)->getTagName(), "PARAMETERS");
          } },
        { "chainOrder 5,5,20,1", nothing, withAttributes ({ { "chainOrder", "5,5,20,1" } }),
          [] (P& p) {
              // The duplicate 5 and the out-of-range 20 are dropped. Listed pieces come first, in
              // order (5, 1), and every missing index follows in ascending order.
              EXPECT_EQ (p.getChainOrder(), (ChainOrderList{ 5, 1, 0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12 }));
          } },
        { "chainOrder of 14 pieces", [&] (P& p) { p.setChainOrder (reversed); },
          withAttributes ({ { "chainOrder", "12,11,10,9,8,7,6,5,4,3,2,1,0,0" } }),
          [] (P& p) { EXPECT_EQ (p.getChainOrder(), defaultChainOrder()); } },
        { "no chainOrder", [&] (P& p) { p.setChainOrder (reversed); },
          [] (Xml& xml) { xml.removeAttribute ("chainOrder"); },
          [] (P& p) { EXPECT_EQ (p.getChainOrder(), defaultChainOrder()); } },
        { "learn snapshots: mb restored, glue only carried",
          [] (P& p) {
              // A snapshot set before the restore must not survive one that does not name it.
              p.setLearnSnapshot ("ms", { { "msX", 1.0f } });
          },
          withAttributes ({ { "learnSnap_mb", "mbRatio=2;junk;mbAttack=5" }, { "learnSnap_glue", "glueRatio=4" } }),
          [] (P& p)
          {
              // The "junk" piece without an equals sign is skipped. Only the mb snapshot is read
              // into the map, while glue shows up only in the saved text below.
              const std::map<juce::String, LearnSnapshot> expected{ { "mb",
                                                                      { { "mbRatio", 2.0f }, { "mbAttack", 5.0f } } } };
              EXPECT_EQ (p.getLearnSnapshots(), expected) << "every snapshot is replaced";
              const auto saved = saveXml (p);
              EXPECT_EQ (saved->getStringAttribute ("learnSnap_glue"), "glueRatio=4");
              // The snapshot is written back with its keys in sorted order and six decimals, not
              // as the text it was read from.
              EXPECT_EQ (saved->getStringAttribute ("learnSnap_mb"), "mbAttack=5.000000;mbRatio=2.000000");
              EXPECT_FALSE (saved->hasAttribute ("learnSnap_ms"));
          } },
        { "maxLearned without a comma", nothing, withAttributes ({ { "maxLearned", "1.5" } }),
          [] (P& p) { EXPECT_FALSE (saveXml (p)->hasAttribute ("maxLearned")); } },
        { "maxLearned 1,2", nothing, withAttributes ({ { "maxLearned", "1,2" } }),
          [] (P& p)
          {
              // Two values are padded with zeros to the six the attribute holds.
              EXPECT_EQ (saveXml (p)->getStringAttribute ("maxLearned"),
                         "1.000000,2.000000,0.000000,0.000000,0.000000,0.000000");
          } },
        { "short VIBE list keeps the other amounts",
          restoreFirst ({ { "vibePresetKnobValues", "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9" } }),
          withAttributes ({ { "vibePresetKnobValues", "0.5" } }),
          [] (P& p)
          {
              EXPECT_EQ (p.getVibePresetAmounts(),
                         (std::vector<float>{ 0.5f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f }));
          } },
        { "VIBE amounts out of range or not numbers", nothing,
          withAttributes ({ { "vibePresetKnobValues", "nan,2,-1,inf,0.25" } }),
          [] (P& p) {
              // Each amount is held to 0..1, and non-numbers and infinities become 0. The list of
              // 5 is padded to 9 with zeros.
              EXPECT_EQ (p.getVibePresetAmounts(), (std::vector<float>{ 0, 1, 0, 0, 0.25f, 0, 0, 0, 0 }));
          } },
        { "short knob list fills zeros",
          restoreFirst (
              { { "aeqPresetKnobValues", "0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25,0.25" } }),
          withAttributes ({ { "aeqPresetKnobValues", "0.5,-0.5,5,-inf" } }),
          [] (P& p)
          {
              const auto rows = p.getAeqPresetKnobRows();
              // 5 is clamped to 1 and -inf becomes 0. The knob list, unlike the VIBE list, is
              // replaced as a whole: every unlisted knob is zero.
              EXPECT_EQ (rows[0], (std::array<float, 12>{ 0.5f, -0.5f, 1.0f, 0.0f })) << "clamped, non-finite 0";
              EXPECT_EQ (rows[1], (std::array<float, 12>{})) << "the earlier row 1 value is gone";
          } },
        { "resSpectrumDb without resTrendDb", nothing, withAttributes ({ { "resSpectrumDb", "-10,-20" } }),
          [] (P& p)
          {
              std::vector<float> spectrum, trend;
              p.getResonanceSpectra (spectrum, trend);
              // The spectrum always holds 480 bins. Two given values fill bins 0 and 1, and the
              // rest are zero.
              ASSERT_EQ (spectrum.size(), 480u);
              EXPECT_EQ (spectrum[1], -20.0f);
              EXPECT_EQ (spectrum[2], 0.0f);
              EXPECT_EQ (trend, std::vector<float> (480, 0.0f));
              const auto saved = saveXml (p);
              // The missing trend is saved as a zero-filled list, but no side trend is made up.
              EXPECT_TRUE (saved->hasAttribute ("resTrendDb"));
              EXPECT_FALSE (saved->hasAttribute ("resSideTrendDb")) << "no side trend learned";
          } },
        { "airFramesFile naming a folder", nothing, withAttributes ({ { "airFramesFile", songs.getFullPathName() } }),
          expectNoLoad },
        { "airFramesFile naming a missing file", nothing,
          withAttributes ({ { "airFramesFile", songs.getChildFile ("gone.wav").getFullPathName() } }), expectNoLoad },
        { "airFramesFile relative", nothing, withAttributes ({ { "airFramesFile", "song.wav" } }), expectNoLoad },
        { "airFramesFile from Windows", nothing, withAttributes ({ { "airFramesFile", "C:\\Music\\song.wav" } }),
          expectNoLoad },
        // The framework's path clean-up is quadratic in the length of a path like this one.
        { "airFramesFile of a megabyte of separators", nothing,
          withAttributes ({ { "airFramesFile", juce::String::repeatedString ("/", 1 << 20) } }), expectNoLoad },
        { "airFramesFile naming a song starts its load", nothing,
          withAttributes ({ { "airFramesFile", song.getFullPathName() } }),
          [&] (P& p)
          {
              auto& frames = p.getAirFrames();
              EXPECT_EQ (frames.getSongPath(), song.getFullPathName());
              // The song file holds plain text, so the loader thread is expected to settle on
              // loadUnreadable with a status naming the file.
              EXPECT_EQ (settledLoadState (frames), AirFrames::loadUnreadable);
              EXPECT_EQ (frames.getStatus(), "can't read song.wav (WAV, AIFF, FLAC or MP3)");
              // The path is saved even though the file could not be read.
              EXPECT_EQ (saveXml (p)->getStringAttribute ("airFramesFile"), song.getFullPathName());
          } },
        { "airFramesFile of the loaded song in another case",
          [&] (P& p)
          {
              // Loads the lower-case song first and waits, so its status is set before the restore
              // names the upper-case file.
              p.getAirFrames().startLoad (song.getFullPathName());
              settledLoadState (p.getAirFrames());
          },
          withAttributes ({ { "airFramesFile", sameInOtherCase.getFullPathName() } }),
          [&] (P& p)
          {
              EXPECT_EQ (p.getAirFrames().getSongPath(), song.getFullPathName());
              // The status still names song.wav, so a path equal to the loaded one apart from case
              // does not start a new load.
              EXPECT_EQ (p.getAirFrames().getStatus(), "can't read song.wav (WAV, AIFF, FLAC or MP3)")
                  << "no second load";
          } },
        { "surpriseModeOn yes", nothing,
          withAttributes ({ { "surpriseModeOn", "yes" },
                            { "aeqKnobSweeping", "0,1" },
                            { "aeqKnobHalfPeriodSeconds", "0,3.5" },
                            { "aeqKnobAmplitude", "nan,0.5" },
                            { "aeqKnobPhaseSeconds", "0,1.25" } }),
          [] (P& p)
          {
              EXPECT_TRUE (p.isSurpriseModeOn());
              const auto sweeps = p.getAeqKnobSweeps();
              EXPECT_TRUE (sweeps.sweeping[1]);
              EXPECT_FALSE (sweeps.sweeping[0]);
              EXPECT_EQ (sweeps.halfPeriodSeconds[1], 3.5);
              // Knob 2 has no value in the list, so it takes its default of 2.0 seconds.
              EXPECT_EQ (sweeps.halfPeriodSeconds[2], 2.0) << "a missing value takes its default";
              EXPECT_EQ (sweeps.amplitude[0], 1.0f) << "so does one that is not a number";
              EXPECT_EQ (sweeps.phaseSeconds[1], 1.25);
          } },
        { "no surpriseModeOn leaves running sweeps", [] (P& p) { p.setSurpriseMode (true); },
          [] (Xml& xml) { xml.removeAttribute ("surpriseModeOn"); },
          [] (P& p)
          {
              EXPECT_TRUE (p.isSurpriseModeOn());
              EXPECT_TRUE (p.getAeqKnobSweeps().sweeping[5]);
          } },
        { "the listener stays muted while loading", nothing,
          [] (Xml& xml)
          {
              // These parameters would otherwise set preset amounts and store knobs while the
              // state is read. The check expects none of that to happen during the restore.
              setParamInXml (xml, "stackedMode", 1.0);
              setParamInXml (xml, "autoMode", 1.0);
              setParamInXml (xml, "presetIndex", 2.0);
              setParamInXml (xml, "vibeAmount", 0.7);
              setParamInXml (xml, "autoGainEnabled", 0.0);
              setParamInXml (xml, "postVolumeDb", 3.0);
              setParamInXml (xml, "aeqPresetIndex", 1.0);
              setParamInXml (xml, "aeqKnob3", 0.5);
          },
          [] (P& p)
          {
              EXPECT_FLOAT_EQ (raw (p, "vibeAmount"), 0.7f);
              EXPECT_FLOAT_EQ (raw (p, "postVolumeDb"), 3.0f);
              EXPECT_FLOAT_EQ (raw (p, "autoMode"), 1.0f);
              EXPECT_FLOAT_EQ (raw (p, "aeqKnob3"), 0.5f);
              EXPECT_EQ (p.getVibePresetAmounts(), std::vector<float> (9, 0.0f)) << "no automatic amounts applied";
              EXPECT_EQ (p.getAeqPresetKnobRows()[0], (std::array<float, 12>{})) << "no knobs stored";
          } },
        { "learned auto gain held to 18 dB", nothing, withAttributes ({ { "autoGainLearnedDb", "25" } }),
          [] (P& p) { EXPECT_EQ (saveXml (p)->getStringAttribute ("autoGainLearnedDb"), "18.0"); } },
        { "learned auto gain that is not a number", nothing, withAttributes ({ { "autoGainLearnedDb", "nan" } }),
          [] (P& p) { EXPECT_FALSE (saveXml (p)->hasAttribute ("autoGainLearnedDb")); } },
        { "learned auto gain infinite", nothing, withAttributes ({ { "autoGainLearnedDb", "inf" } }),
          [] (P& p) { EXPECT_FALSE (saveXml (p)->hasAttribute ("autoGainLearnedDb")); } },
        { "learned auto gain negative infinite", nothing, withAttributes ({ { "autoGainLearnedDb", "-inf" } }),
          [] (P& p) { EXPECT_FALSE (saveXml (p)->hasAttribute ("autoGainLearnedDb")); } },
        { "learned auto gain 1e30 held to 18 dB", nothing, withAttributes ({ { "autoGainLearnedDb", "1e30" } }),
          [] (P& p) { EXPECT_EQ (saveXml (p)->getStringAttribute ("autoGainLearnedDb"), "18.0"); } },
        { "learned auto gain -1e30 held to -18 dB", nothing, withAttributes ({ { "autoGainLearnedDb", "-1e30" } }),
          [] (P& p) { EXPECT_EQ (saveXml (p)->getStringAttribute ("autoGainLearnedDb"), "-18.0"); } },
        { "maxLearned with values that are not numbers is refused whole", nothing,
          withAttributes ({ { "maxLearned", "nan,inf,1e30,-1e30,1e30,1e30" } }),
          [] (P& p) { EXPECT_FALSE (saveXml (p)->hasAttribute ("maxLearned")); } },
        { "stale attributes are dropped, unknown ones carried", nothing,
          withAttributes ({ { "matchRefJson", matchProfileJson ("Short", 100) },
                            { "resTrendDb", "1,2,3" },
                            { "resSideTrendDb", "1,2,3" },
                            { "futureThing", "kept" } }),
          [] (P& p)
          {
              const auto saved = saveXml (p);
              for (auto* name : { "matchRefJson", "resTrendDb", "resSideTrendDb", "resSpectrumDb" })
                  EXPECT_FALSE (saved->hasAttribute (name)) << name;
              EXPECT_EQ (saved->getStringAttribute ("futureThing"), "kept");
          } },
    };

    // Each case gets a new processor and its own copy of the fresh XML, so no case sees another's
    // edits or leftover state.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        PlenwickAudioProcessor p;
        c.before (p);
        auto xml = std::make_unique<Xml> (*fresh);
        c.edit (*xml);
        restoreXml (p, *xml);
        c.check (p);
    }
}

// Every refused blob must still raise the restore count by one and must change no value.
TEST (PluginState, RefusedBlobsRestoreNothingAndStillCountARestore)
{
    PlenwickAudioProcessor source;
    auto valid = saveXml (source);
    // The valid blob moves postTiltDb and the first VIBE amount away from 0. After the refused
    // blobs, only a real restore can change them.
    setParamInXml (*valid, "postTiltDb", 2.0);
    valid->setAttribute ("vibePresetKnobValues", "0.5");
    juce::MemoryBlock validBlob;
    juce::AudioProcessor::copyXmlToBinary (*valid, validBlob);

    juce::MemoryBlock garbage (4096);
    juce::Random random (99);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // 100 MB behind a valid header: not XML.
    juce::MemoryBlock huge ((size_t) 100 * 1024 * 1024, true);
    // Copies the marker and length from a valid blob, then writes a length matching this blob's
    // size. The header is then consistent and only the body is bad.
    huge.copyFrom (validBlob.getData(), 0, 8);
    const auto hugeLength = (juce::uint32) (huge.getSize() - 9);
    huge.copyFrom (&hugeLength, 4, 4);

    juce::MemoryBlock wrongRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING"), wrongRoot);

    juce::MemoryBlock topBitLength (validBlob);
    // The top bit is set, so read as a signed 32-bit number this length is negative.
    const juce::uint32 negative = 0x80000010u;
    topBitLength.copyFrom (&negative, 4, 4);

    const std::pair<const char*, juce::MemoryBlock> blobs[] = {
        { "empty", {} },
        { "garbage", garbage },
        { "truncated", juce::MemoryBlock (validBlob.getData(), validBlob.getSize() / 2) },
        { "100 MB", huge },
        { "wrong root", wrongRoot },
        { "length with the top bit set", topBitLength },
    };

    // One processor takes every blob in turn, so any value changed by an earlier blob would show
    // up in the checks of the later ones.
    PlenwickAudioProcessor p;
    for (const auto& [label, blob] : blobs)
    {
        const int before = p.getPendingEdits().getStateRestoreCount();
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.getPendingEdits().getStateRestoreCount(), before + 1) << label;
        EXPECT_FLOAT_EQ (raw (p, "postTiltDb"), 0.0f) << label;
        EXPECT_EQ (p.getVibePresetAmounts()[0], 0.0f) << label;
    }

    // The same processor must still accept a valid blob after all the refused ones.
    p.setStateInformation (validBlob.getData(), (int) validBlob.getSize());
    EXPECT_FLOAT_EQ (raw (p, "postTiltDb"), 2.0f) << "the same processor still restores a good blob";
    EXPECT_EQ (p.getVibePresetAmounts()[0], 0.5f);
}

TEST (PluginState, RoundTripIntoAFreshInstanceGivesTheSameBlob)
{
    PlenwickAudioProcessor source;
    auto xml = saveXml (source);
    setParamInXml (*xml, "postTiltDb", -1.5);
    // Every optional attribute is set, some with short or partial lists, so that padding,
    // reordering and normalising all happen in the first restore.
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, juce::String>>{ { "vibePresetKnobValues", "0.1,0.2" },
                                                            { "learnSnap_mb", "mbRatio=2" },
                                                            { "learnSnap_ms", "" },
                                                            { "learnSnap_glue", "glueRatio=4" },
                                                            { "chainOrder", "3,2,1" },
                                                            { "autoGainLearnedDb", "-4.25" },
                                                            { "maxLearned", "-14,-9,-9.5,3,0,1" },
                                                            { "matchRefJson", matchProfileJson ("Ref", 480) },
                                                            { "resSpectrumDb", "-30,-31" },
                                                            { "resTrendDb", "-40" },
                                                            { "resSideTrendDb", "-50" },
                                                            { "aeqPresetKnobValues", "0.5,-1" },
                                                            { "surpriseModeOn", "1" },
                                                            { "aeqKnobSweeping", "0,0,0,0,0,1" } })
        xml->setAttribute (name, value);

    juce::MemoryBlock first, second;
    {
        // The first restore normalises the data, so the blob from a then matches what any later
        // restore writes.
        PlenwickAudioProcessor a;
        restoreXml (a, *xml);
        a.getStateInformation (first);
    }
    {
        PlenwickAudioProcessor b;
        b.setStateInformation (first.getData(), (int) first.getSize());
        // The reference is adopted on the timer, which must not change what is saved.
        b.timerCallback(); // the reference is adopted; the blob must not change by it
        b.getStateInformation (second);
    }
    EXPECT_EQ (first, second);

    const auto saved = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    // These attributes must already be in the first save, taken before any audio block or timer
    // tick.
    for (auto* name : { "learnSnap_mb", "learnSnap_ms", "learnSnap_glue", "autoGainLearnedDb", "maxLearned",
                        "matchRefJson", "resSpectrumDb", "resTrendDb", "resSideTrendDb" })
        EXPECT_TRUE (saved->hasAttribute (name)) << name << " kept before any block or timer tick";
    // The learned gain is written back as the text it was read from.
    EXPECT_EQ (saved->getStringAttribute ("autoGainLearnedDb"), "-4.25");
}

TEST (PluginState, DataClearedByARestoreStaysCleared)
{
    PlenwickAudioProcessor source;
    const auto fresh = saveXml (source);
    auto full = std::make_unique<juce::XmlElement> (*fresh);
    full->setAttribute ("learnSnap_mb", "mbRatio=2");
    full->setAttribute ("matchRefJson", matchProfileJson ("Ref", 480));

    PlenwickAudioProcessor p;
    restoreXml (p, *full);
    // The timer tick adopts the reference, so the processor truly holds it before it is cleared.
    p.timerCallback();
    ASSERT_EQ (p.getMatchReference().name, "Ref");

    // The fresh state has no reference and no snapshots, so this restore must clear both.
    restoreXml (p, *fresh);
    const auto pending = saveXml (p);
    // The save already leaves out the reference, even though the processor has not yet dropped the
    // reference it adopted.
    EXPECT_FALSE (pending->hasAttribute ("matchRefJson")) << "cleared before the timer adopts the empty reference";
    p.timerCallback();
    EXPECT_TRUE (p.getMatchReference().name.isEmpty());

    const auto saved = saveXml (p);
    EXPECT_FALSE (saved->hasAttribute ("matchRefJson"));
    EXPECT_FALSE (saved->hasAttribute ("learnSnap_mb"));
    EXPECT_TRUE (p.getLearnSnapshots().empty());
}

// Whatever a state holds for a parameter (a value that is not a number, none at all, two
// elements), the parameter gets a sound value, and every later save holds every parameter once
// with a finite value; a repaired state then goes round unchanged.
TEST (PluginState, UnreadableParameterValuesComeBackSoundAndAreSavedAgain)
{
    // One parameter to damage: its id, a non-default start value, its default, a value the
    // duplicate cases write, and the end of its range that a huge value clamps to.
    struct Target
    {
        const char* id;
        double awayFromDefault; // what an instance holds before the restore
        double defaultValue;
        double wanted; // a readable value for the duplicate cases
        double rangeEnd;
    };
    // Every target's rangeEnd is its upper end, which the 1e30 case is expected to hit.
    const Target targets[] = {
        { "postVolumeDb", 2.5, 0.0, -4.0, 6.0 },   { "postTiltDb", -3.0, 0.0, 1.5, 6.0 },
        { "maxTarget", -12.0, -9.0, -11.0, -5.0 }, { "autoGainEnabled", 0.0, 1.0, 0.0, 1.0 },
        { "maxEnabled", 1.0, 0.0, 1.0, 1.0 },      { "maxMode", 1.0, 0.0, 1.0, 1.0 },
        { "eqModel", 3.0, 0.0, 2.0, 3.0 },         { "airFrMonGain", 0.0, 2.0, 1.0, 3.0 },
    };

    // Each case writes the elements of one parameter into the state.
    using Xml = juce::XmlElement;
    using Write = std::function<void (Xml & state, Xml & param, const Target&)>;
    const auto text = [] (const char* value)
    { return Write ([value] (Xml&, Xml& param, const Target&) { param.setAttribute ("value", value); }); };
    // Adds a copy of the parameter's element to the state, so the parameter appears twice. The
    // first element gets first or the wanted value, and the second gets the wanted value or "nan".
    // In each pair one element is readable and holds the wanted value.
    const auto duplicate = [] (const char* first, bool secondReadable)
    {
        return Write (
            [first, secondReadable] (Xml& state, Xml& param, const Target& t)
            {
                // The state takes ownership of this element when it is added below.
                auto* second = new Xml (param);
                param.setAttribute ("value", first != nullptr ? juce::String (first) : juce::String (t.wanted));
                second->setAttribute ("value", secondReadable ? juce::String (t.wanted) : juce::String ("nan"));
                state.addChildElement (second);
            });
    };
    const auto defaultOf = [] (const Target& t) { return t.defaultValue; };
    const auto wantedOf = [] (const Target& t) { return t.wanted; };
    struct Case
    {
        const char* label;
        Write write;
        std::function<double (const Target&)> expected;
    };
    const Case cases[] = {
        { "nan", text ("nan"), defaultOf },
        { "inf", text ("inf"), defaultOf },
        { "-inf", text ("-inf"), defaultOf },
        { "empty", text (""), defaultOf },
        { "abc", text ("abc"), defaultOf },
        { "a number with a unit", text ("1.5dB"), defaultOf },
        { "no value attribute", [] (Xml&, Xml& param, const Target&) { param.removeAttribute ("value"); }, defaultOf },
        { "no element", [] (Xml& state, Xml& param, const Target&) { state.removeChildElement (&param, true); },
          defaultOf },
        { "duplicate, the second not a number", duplicate (nullptr, false), wantedOf },
        { "duplicate, the first not a number", duplicate ("abc", true), wantedOf },
        { "far out of range", text ("1e30"), [] (const Target& t) { return t.rangeEnd; } },
    };

    // moved holds every target at its away value. Restoring it first shows that a defaulted
    // parameter gets its default back, not the value it held before.
    PlenwickAudioProcessor source;
    const auto fresh = saveXml (source);
    auto moved = std::make_unique<Xml> (*fresh);
    for (const auto& t : targets)
        setParamInXml (*moved, t.id, t.awayFromDefault);

    // Each case runs twice: on a fresh instance, and on one whose targets were moved first.
    for (const auto& c : cases)
        for (const bool startMoved : { false, true })
        {
            SCOPED_TRACE (juce::String (c.label) + (startMoved ? ", values moved before" : ", fresh instance"));
            PlenwickAudioProcessor p;
            if (startMoved)
                restoreXml (p, *moved);

            auto xml = std::make_unique<Xml> (*fresh);
            for (const auto& t : targets)
                c.write (*xml, *paramElement (*xml, t.id), t);
            restoreXml (p, *xml);

            const auto saved = saveXml (p);
            std::map<juce::String, int> count;
            for (auto* param : saved->getChildIterator())
            {
                ++count[param->getStringAttribute ("id")];
                // A value that parameterValueFromText cannot read fails here with the id and the
                // text that was saved.
                EXPECT_TRUE (parameterValueFromText (param->getStringAttribute ("value")).has_value())
                    << param->getStringAttribute ("id") << " saved as \"" << param->getStringAttribute ("value") << '"';
            }
            // The save holds 738 distinct parameter ids, whatever the damaged state held.
            EXPECT_EQ (count.size(), 738u);
            for (auto* parameter : p.getParameters())
            {
                const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
                // Each parameter of the processor appears exactly once, so duplicates from the
                // input are collapsed and removed elements are written again.
                EXPECT_EQ (count[id], 1) << id;
            }

            for (const auto& t : targets)
            {
                const auto expected = c.expected (t);
                EXPECT_NEAR (raw (p, t.id), expected, 1.0e-5) << t.id;
                const auto* param = paramElement (*saved, t.id);
                ASSERT_NE (param, nullptr) << t.id;
                // A saved value that cannot be read falls back to 1e9, which no expected value is
                // near, so the check fails.
                EXPECT_NEAR (parameterValueFromText (param->getStringAttribute ("value")).value_or (1.0e9), expected,
                             1.0e-5)
                    << t.id;
            }

            // The save of a repaired state is itself a sound state: it goes round unchanged.
            juce::MemoryBlock first, second;
            p.getStateInformation (first);
            PlenwickAudioProcessor again;
            // A new instance restoring the first save must write the same bytes.
            again.setStateInformation (first.getData(), (int) first.getSize());
            again.getStateInformation (second);
            EXPECT_EQ (first, second);
        }
}
// ctest-labels: threaded
