// Our host's editor command as a host sees the plug-in's window: its size at each scale, the
// clicks that resize it or change what is heard, the KICK LED on screen, the log of values and
// gestures, and a long open-and-close run while audio plays. The host runs as a child process on
// the X display this program was started on (CTest runs it on an Xvfb of its own).

#include "HostSession.h"

#include "E2ePaths.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Readable sizes in failure messages.
namespace juce
{
inline void PrintTo (const Point<int>& p, std::ostream* os) { *os << p.x << " x " << p.y; }
} // namespace juce

namespace
{
using E2e::builtBundle;
using E2e::HostSession;

// Where the editor's controls are, in its own unscaled pixels.
const juce::Point<int> zoomButton{ 22, 433 }, midButton{ 193, 433 }, vibeKnobCentre{ 210, 254 },
    kickLedCentre{ 356, 67 }, bprocButton{ 377, 47 };

juce::Point<int> onScreen (juce::Point<int> editorPoint, double scale)
{
    return { juce::roundToInt (editorPoint.x * scale), juce::roundToInt (editorPoint.y * scale) };
}

class EditorCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: CTest runs these on an Xvfb of its own";
        settingsFile().getParentDirectory().createDirectory();
    }

    // The plug-in's per-user settings in this test's own home folder.
    juce::File settingsFile() const { return folder / "home/.config/OrvelBrask/OrvelBrask.settings"; }

    void storeUiScale (const juce::String& value) const
    {
        settingsFile().replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"uiScale\" val=\"" + value
            + "\"/>\n</PROPERTIES>\n");
    }

    std::map<std::string, std::string> environment() const
    {
        const auto home = (folder / "home").getFullPathName().toStdString();
        return { { "HOME", home }, { "XDG_CONFIG_HOME", home + "/.config" } };
    }

    std::unique_ptr<HostSession> start (const juce::StringArray& options,
                                        std::map<std::string, std::string> extraEnvironment = {}) const
    {
        juce::StringArray arguments{ "editor", builtBundle().getFullPathName() };
        arguments.addArray (options);
        auto variables = environment();
        variables.insert (extraEnvironment.begin(), extraEnvironment.end());
        return std::make_unique<HostSession> (arguments, variables);
    }

    // The window's size when it became ready: the last "size" line before "ready".
    static std::optional<juce::Point<int>> sizeWhenReady (HostSession& host)
    {
        if (!host.waitFor ([] (const juce::String& line) { return line == "ready"; }))
            return std::nullopt;
        std::optional<juce::Point<int>> size;
        for (const auto& line : host.getLines())
        {
            if (line == "ready")
                break;
            if (line.startsWith ("size "))
                size = parseSize (line);
        }
        return size;
    }

    static juce::Point<int> parseSize (const juce::String& line)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        return { words[1].getIntValue(), words[2].getIntValue() };
    }

    // "mark" answers with the samples played so far.
    static juce::int64 mark (HostSession& host)
    {
        host.send ("mark");
        const auto line = host.waitForPrefix ("mark ");
        return line.has_value() ? line->fromFirstOccurrenceOf (" ", false, false).getLargeIntValue() : -1;
    }

    // Lets the audio run on until at least `samples` have been played.
    static bool playUntil (HostSession& host, juce::int64 samples)
    {
        const double limit = juce::Time::getMillisecondCounterHiRes() + HostSession::defaultLimitSeconds * 1000.0;
        for (;;)
        {
            const auto played = mark (host);
            if (played < 0 || juce::Time::getMillisecondCounterHiRes() > limit)
                return false;
            if (played >= samples)
                return true;
        }
    }

    testing_support::TemporaryFolder folder{ "orvel-editor-e2e" };
};

juce::AudioBuffer<float> readRecording (const juce::File& file)
{
    double rate = 0.0;
    juce::String error;
    auto read = OrvelHost::readAudioFile (file, 2, rate, error);
    EXPECT_TRUE (read.has_value()) << error;
    return read.has_value() ? std::move (*read) : juce::AudioBuffer<float>();
}

// The largest |L - R| over samples [start, end).
float largestSideDifference (const juce::AudioBuffer<float>& buffer, juce::int64 start, juce::int64 end)
{
    const auto first = (int) std::clamp<juce::int64> (start, 0, buffer.getNumSamples());
    const auto last = (int) std::clamp<juce::int64> (end, 0, buffer.getNumSamples());
    float largest = 0.0f;
    for (int i = first; i < last; ++i)
        largest = std::max (largest, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
    return largest;
}

bool writeInput (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    juce::String error;
    const bool written = OrvelHost::writeWavFile (file, buffer, 48000.0, error);
    EXPECT_TRUE (written) << error;
    return written;
}

// A picture the host never paints itself: the framework's host window is black where the
// plug-in's own window does not cover it.
bool isHostBlack (juce::Colour c) { return (c.getARGB() & 0xffffffu) == 0; }

} // namespace

TEST_F (EditorCommand, WindowSizeFollowsTheStoredAndTheHostScale)
{
    struct Case
    {
        const char* label;
        const char* storedScale; // nullptr: no settings file
        const char* hostScale;   // nullptr: the host says nothing
        int width, height;
    };
    const Case cases[] = {
        { "no settings", nullptr, nullptr, 1320, 450 },
        { "host 125 %", nullptr, "1.25", 1650, 563 },
        { "stored 150 %", "1.5", nullptr, 1980, 675 },
        { "stored 150 %, host 125 %", "1.5", "1.25", 2475, 844 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        settingsFile().deleteFile();
        if (c.storedScale != nullptr)
            storeUiScale (c.storedScale);
        const auto shot = folder / "window.png";
        shot.deleteFile();

        juce::StringArray options{ "--seconds", "0", "--grab", shot.getFullPathName() };
        if (c.hostScale != nullptr)
            options.addArray ({ "--host-scale", c.hostScale });
        auto host = start (options);
        const auto size = sizeWhenReady (*host);
        ASSERT_EQ (host->finish(), 0) << host->transcript();
        ASSERT_TRUE (size.has_value()) << host->transcript();
        EXPECT_EQ (*size, juce::Point<int> (c.width, c.height)) << host->transcript();

        // The screen shows the plug-in's window over the whole host window, corners included.
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid()) << host->transcript();
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        for (const auto& corner : { juce::Point<int> (2, 2), juce::Point<int> (c.width - 3, 2),
                                    juce::Point<int> (2, c.height - 3), juce::Point<int> (c.width - 3, c.height - 3) })
            EXPECT_FALSE (isHostBlack (image.getPixelAt (corner.x, corner.y))) << "at " << corner.toString();
    }
}

TEST_F (EditorCommand, ZoomClickResizesTheHostWindowAndTheNextRunOpensAtTheStoredScale)
{
    {
        // The click lands where the host's own scale puts the button.
        auto host = start ({ "--stdin", "--host-scale", "1.25" });
        const auto opened = sizeWhenReady (*host);
        ASSERT_EQ (opened, juce::Point<int> (1650, 563)) << host->transcript();

        const auto target = onScreen (zoomButton, 1.25);
        ASSERT_TRUE (E2e::clickAt (target.x, target.y));
        const auto resized = host->waitForPrefix ("size ");
        ASSERT_TRUE (resized.has_value()) << "no resize after the zoom click\n" << host->transcript();
        const auto size = parseSize (*resized);
        EXPECT_GT (size.x, 1650);
        EXPECT_GT (size.y, 563);
        host->send ("quit");
        ASSERT_EQ (host->finish(), 0) << host->transcript();
    }

    auto host = start ({ "--seconds", "0" });
    EXPECT_EQ (sizeWhenReady (*host), juce::Point<int> (1650, 563)) << "the stored 125 %\n" << host->transcript();
    EXPECT_EQ (host->finish(), 0) << host->transcript();
}

// A host closes the plug-in's view before it deletes the plug-in; JUCE's wrapper then runs its
// message loop on a thread of its own, so the deletion comes from a thread that is no longer the
// message thread. The band window the user left open must still go with its model.
TEST_F (EditorCommand, ABandWindowLeftOpenGoesWithThePlugInWhenTheHostEnds)
{
    auto host = start ({ "--stdin" });
    ASSERT_TRUE (sizeWhenReady (*host).has_value()) << host->transcript();
    ASSERT_TRUE (E2e::clickAt (bprocButton.x, bprocButton.y));
    ASSERT_TRUE (E2e::eventually ([] { return E2e::windowTitled ("BPROC").isNotEmpty(); })) << "no BPROC window\n"
                                                                                            << host->transcript();
    host->send ("quit");
    EXPECT_EQ (host->finish(), 0) << host->transcript();
    EXPECT_TRUE (E2e::windowTitled ("BPROC").isEmpty());
}

TEST_F (EditorCommand, MidClickMakesBothChannelsEqualFromTheNextBlocksAndANewInstanceStartsInStereo)
{
    // Different noise on each channel, so that anything but stereo shows as L = R.
    juce::AudioBuffer<float> input (2, 4 * 48000);
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::Random random (100 + ch);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    }
    const auto in = folder / "in.wav", recorded = folder / "recorded.wav", state = folder / "state.bin";
    ASSERT_TRUE (writeInput (in, input));
    constexpr int block = 512, rate = 48000;

    juce::int64 beforeClick = 0, afterClick = 0;
    {
        auto host = start ({ "--stdin", "--in", in.getFullPathName(), "--record", recorded.getFullPathName(), "--block",
                             juce::String (block), "--state-out", state.getFullPathName() });
        ASSERT_TRUE (sizeWhenReady (*host).has_value()) << host->transcript();
        ASSERT_TRUE (playUntil (*host, rate / 2)) << host->transcript();
        beforeClick = mark (*host);
        const auto target = onScreen (midButton, 1.0);
        ASSERT_TRUE (E2e::clickAt (target.x, target.y));
        afterClick = mark (*host);
        ASSERT_TRUE (playUntil (*host, afterClick + 2 * rate)) << host->transcript();
        host->send ("quit");
        ASSERT_EQ (host->finish(), 0) << host->transcript();
    }

    const auto output = readRecording (recorded);
    ASSERT_GT (output.getNumSamples(), afterClick + 2 * rate);
    EXPECT_GT (largestSideDifference (output, 0, beforeClick), 0.05f) << "stereo before the click";
    // The click reaches the window as an X event, which a loaded machine may deliver after the
    // mark's answer: up to a second of audio later still counts, and from then on L = R.
    int lastDifferent = output.getNumSamples() - 1;
    while (lastDifferent >= 0 && largestSideDifference (output, lastDifferent, lastDifferent + 1) <= 1.0e-6f)
        --lastDifferent;
    // Stereo through the last sample played before the click; the very next block may be L = R.
    EXPECT_GE (lastDifferent, beforeClick - 1) << "stereo until the click";
    EXPECT_LT (lastDifferent, afterClick + rate) << "L = R from the blocks after the click on";

    // The monitor choice is the window's, not the project's: a new instance plays stereo.
    {
        auto host = start ({ "--stdin", "--in", in.getFullPathName(), "--record", recorded.getFullPathName(),
                             "--state-in", state.getFullPathName() });
        ASSERT_TRUE (sizeWhenReady (*host).has_value()) << host->transcript();
        ASSERT_TRUE (playUntil (*host, rate)) << host->transcript();
        host->send ("quit");
        ASSERT_EQ (host->finish(), 0) << host->transcript();
    }
    const auto again = readRecording (recorded);
    EXPECT_GT (largestSideDifference (again, again.getNumSamples() / 2, again.getNumSamples()), 0.05f);
}

TEST_F (EditorCommand, KickLedLightsOnLowBurstsAndDimsBetweenThem)
{
    // 60 Hz bursts of 100 ms every 600 ms at -6 dBFS.
    constexpr int rate = 48000;
    const auto input = signals::sineBursts (2, 10, rate * 6 / 10, rate / 10, rate, 60.0, 0.5);
    const auto in = folder / "bursts.wav";
    ASSERT_TRUE (writeInput (in, input));

    auto host = start ({ "--stdin", "--in", in.getFullPathName() });
    ASSERT_TRUE (sizeWhenReady (*host).has_value()) << host->transcript();

    // Probes the LED's dot and glow until it has been seen lit, dim, lit and dim again.
    enum class Led
    {
        lit,
        dim,
        neither
    };
    const auto probe = [&host]() -> Led
    {
        const auto area = juce::Rectangle<int> (13, 13).withCentre (kickLedCentre);
        host->send ("region " + juce::String (area.getX()) + " " + juce::String (area.getY()) + " 13 13");
        const auto line = host->waitForPrefix ("region ");
        if (!line.has_value())
            return Led::neither;
        auto words = juce::StringArray::fromTokens (*line, " ", "");
        words.removeRange (0, 5);
        juce::Colour reddest;
        for (const auto& word : words)
            if (const auto c = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) word.getHexValue32()));
                c.getRed() > reddest.getRed())
                reddest = c;
        const int r = reddest.getRed(), g = reddest.getGreen(), b = reddest.getBlue();
        if (r >= 200 && g <= 140 && b <= 120)
            return Led::lit;
        if (r < 140 && r >= g + 15 && r >= b + 15)
            return Led::dim; // the dot at rest: dim red, no glow
        return Led::neither;
    };

    std::vector<Led> phases;
    const double limit = juce::Time::getMillisecondCounterHiRes() + HostSession::defaultLimitSeconds * 1000.0;
    while (phases.size() < 4 && juce::Time::getMillisecondCounterHiRes() < limit && host->isRunning())
    {
        const auto led = probe();
        if (led != Led::neither && (phases.empty() || phases.back() != led))
            if (!phases.empty() || led == Led::lit)
                phases.push_back (led);
    }
    host->send ("quit");
    EXPECT_EQ (host->finish(), 0) << host->transcript();
    EXPECT_EQ (phases.size(), 4u) << "the LED must light on a burst and dim between bursts, twice";
}

TEST_F (EditorCommand, DraggingTheVibeKnobIsLoggedAsOneGestureWithItsValues)
{
    const auto log = folder / "events.txt";
    auto host = start ({ "--stdin", "--log", log.getFullPathName() });
    ASSERT_TRUE (sizeWhenReady (*host).has_value()) << host->transcript();
    ASSERT_TRUE (E2e::dragFromTo (vibeKnobCentre.x, vibeKnobCentre.y, vibeKnobCentre.x, vibeKnobCentre.y - 80));
    mark (*host); // the plug-in has taken the drag
    host->send ("quit");
    ASSERT_EQ (host->finish(), 0) << host->transcript();

    const auto id = juce::String (OrvelHost::HostedPlugin::vst3IdForParameterId ("vibeAmount"));
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    const int begin = lines.indexOf ("gesture begin " + id), end = lines.indexOf ("gesture end " + id);
    ASSERT_GE (begin, 0) << lines.joinIntoString ("\n");
    ASSERT_GT (end, begin) << lines.joinIntoString ("\n");
    float last = -1.0f;
    for (int i = begin + 1; i < end; ++i)
        if (lines[i].startsWith ("param " + id + " "))
            last = lines[i]
                       .fromFirstOccurrenceOf (id + " ", false, false)
                       .upToFirstOccurrenceOf (" ", false, false)
                       .getFloatValue();
    EXPECT_GT (last, 0.0f) << "the drag upwards raised VIBE inside the gesture\n" << lines.joinIntoString ("\n");
}

TEST_F (EditorCommand, TwoHundredOpeningsWithAudioAndTheSnapshotSwitchKeepMemoryFlat)
{
    constexpr int openings = 200;
    auto host = start ({ "--loop", juce::String (openings), "--seconds", "0", "--signal", "noise" },
                       { { "ORVEL_UI_SNAPSHOT", (folder / "snapshot.png").getFullPathName().toStdString() } });
    const int result = host->finish (600.0);
    ASSERT_EQ (result, 0) << host->transcript();

    const auto& lines = host->getLines();
    int ready = 0;
    juce::int64 first = -1, last = -1;
    for (const auto& line : lines)
    {
        ready += line == "ready" ? 1 : 0;
        if (line.startsWith ("rss 1 "))
            first = line.fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
        if (line.startsWith ("rss " + juce::String (openings) + " "))
            last = line.fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
    }
    EXPECT_EQ (ready, openings) << "every opening showed the plug-in's window";
    ASSERT_GT (first, 0) << host->transcript();
    ASSERT_GT (last, 0) << host->transcript();
    EXPECT_LT (last - first, 20 * 1024) << "resident kB after the first and the last opening: " << first << ", "
                                        << last;
}

TEST (EditorCommandOptions, BadOptionsAreUsageErrors)
{
    const juce::StringArray bad[] = {
        { "--host-scale", "0" }, { "--host-scale", "abc" },   { "--loop", "0" },
        { "--loop", "1.5" },     { "--seconds", "-1" },       { "--record", "out.wav" },
        { "--grab", "" },        { "--grab", "-1:shot.png" }, { "--in", "a.wav", "--signal", "noise" },
    };
    for (const auto& options : bad)
    {
        juce::StringArray arguments{ "editor", builtBundle().getFullPathName() };
        arguments.addArray (options);
        HostSession host (arguments, {});
        EXPECT_EQ (host.finish(), 2) << options.joinIntoString (" ") << "\n" << host.transcript();
    }
}
