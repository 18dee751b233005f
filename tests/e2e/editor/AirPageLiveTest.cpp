// The AIR page in our host while audio plays: FIND and SET FROM DE-RING write the frequency the
// music holds, AUTO with no song opens the song chooser, and a saved preset's file appears only
// through a rename. The host runs as a child process on this program's X display (CTest gives
// each test an Xvfb of its own); clicks and keys go through xdotool, and each wait is on a line of
// the host, a snapshot of the editor or a file, with a generous limit.
// ORVEL_E2E_PNG_DIR keeps the snapshots for a person to look at.

#include "HostSession.h"

#include "E2ePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
using E2e::builtBundle;
using E2e::eventually;
using E2e::HostSession;
using E2e::windowTitled;
using E2e::xdotool;

constexpr int airPage = 11;
constexpr double liveAirRate = 48000.0;
const juce::String cutFrequencyName = "Air Ring Freq";

// Four seconds of white noise with a sine as loud: a narrow peak far over the noise in any
// spectrum. A whole number of the sine's cycles, so the host's loop joins without a click.
juce::File writeNoiseAndSine (const juce::File& file, double sineHz)
{
    const int samples = (int) (4 * liveAirRate);
    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (9870);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = 0.1f * (2.0f * random.nextFloat() - 1.0f)
                       + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * sineHz * i / liveAirRate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    file.deleteFile(); // the stream would append to it
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), liveAirRate, 2, 32, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer (buffer, 0, samples))
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
    return file;
}

// The editor's controls and drawn texts as its snapshot lists them, one entry a line.
struct Shown
{
    juce::StringArray lines;

    // The centre of the showing button with this text.
    std::optional<juce::Point<int>> button (const juce::String& text) const
    {
        for (const auto& line : lines)
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");
            if (words[0] == "button" && words[6].unquoted() == text)
                return juce::Rectangle<int> (words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(),
                                             words[4].getIntValue())
                    .getCentre();
        }
        return std::nullopt;
    }

    // The first label or drawn run that passes the test, without its blanks (a drawing leaves
    // out the blanks it does not see).
    template <typename Test>
    std::optional<juce::String> text (Test&& wanted) const
    {
        for (const auto& line : lines)
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");
            const auto shown = (words[0] == "text"    ? words[4]
                                : words[0] == "label" ? words[5]
                                                      : juce::String())
                                   .unquoted()
                                   .removeCharacters (" ");
            if (shown.isNotEmpty() && wanted (shown))
                return shown;
        }
        return std::nullopt;
    }
};

class AirPageLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: CTest runs these under an Xvfb";
        if (!xdotool ({ "version" }).has_value())
            FAIL() << "xdotool is missing; it is one of the test packages: tools/scripts/deps.sh build test";
        presetFolder.createDirectory();
        const auto kept = juce::SystemStats::getEnvironmentVariable ("ORVEL_E2E_PNG_DIR", {});
        shots = kept.isNotEmpty() ? juce::File (kept) : folder / "shots";
        shots.createDirectory();
    }

    // The editor on the AIR page with these host options; AIR is on.
    void start (const juce::StringArray& options)
    {
        juce::StringArray arguments{ "editor", builtBundle().getFullPathName(), "--stdin", "--param", "airEnabled=1" };
        arguments.addArray (options);
        const auto home = (folder / "home").getFullPathName().toStdString();
        host = std::make_unique<HostSession> (
            arguments,
            std::map<std::string, std::string>{ { "HOME", home }, { "XDG_CONFIG_HOME", home + "/.config" } });
        ASSERT_TRUE (host->waitFor ([] (const juce::String& line) { return line == "ready"; }).has_value())
            << host->transcript();
        const auto page = "page " + juce::String (airPage);
        host->send (page);
        const auto answer = host->waitFor ([&] (const juce::String& line) { return line.endsWith (page); });
        ASSERT_TRUE (answer.has_value() && *answer == page) << host->transcript();
    }

    void quit()
    {
        if (host != nullptr && host->isRunning())
        {
            host->send ("quit");
            EXPECT_EQ (host->finish(), 0) << host->transcript();
        }
        host.reset();
    }

    void TearDown() override { quit(); }

    std::optional<Shown> snapshot (const juce::String& name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto prefix = shots.getChildFile (juce::String (test->name()) + "-" + name).getFullPathName();
        host->send ("snapshot " + prefix);
        const auto answer = host->waitFor ([&] (const juce::String& l) { return l.endsWith ("snapshot " + prefix); });
        if (!answer.has_value() || answer->startsWith ("failed"))
            return std::nullopt;
        return Shown{ juce::StringArray::fromLines (juce::File (prefix + ".txt").loadFileAsString()) };
    }

    // Snapshots until one shows a text (blanks left out) that passes the test; that text.
    template <typename Test>
    std::optional<juce::String> waitForText (const juce::String& name, Test&& wanted)
    {
        std::optional<juce::String> found;
        eventually (
            [&]
            {
                const auto shown = snapshot (name);
                found = shown.has_value() ? shown->text (wanted) : std::nullopt;
                return found.has_value() || !host->isRunning();
            });
        return found;
    }

    void click (const juce::String& buttonText)
    {
        const auto shown = snapshot ("before-" + buttonText.removeCharacters (" "));
        ASSERT_TRUE (shown.has_value()) << host->transcript();
        const auto centre = shown->button (buttonText);
        ASSERT_TRUE (centre.has_value()) << buttonText << "\n" << shown->lines.joinIntoString ("\n");
        ASSERT_TRUE (E2e::clickAt (centre->x, centre->y));
    }

    // The text the host shows for the next value the plug-in reports for the AIR cut frequency.
    juce::String nextCutFrequencyText()
    {
        // param <id> <0..1> "<name>" "<text>"
        const auto line =
            host->waitFor ([] (const juce::String& l)
                           { return l.startsWith ("param ") && l.contains ("\"" + cutFrequencyName + "\""); });
        return line.has_value()
                   ? line->upToLastOccurrenceOf ("\"", false, false).fromLastOccurrenceOf ("\"", false, false)
                   : juce::String();
    }

    // Lets this much audio play, counted by the host.
    void play (double seconds)
    {
        const auto mark = [this]
        {
            host->send ("mark");
            const auto line = host->waitForPrefix ("mark ");
            return line.has_value() ? line->fromFirstOccurrenceOf (" ", false, false).getLargeIntValue() : -1;
        };
        const auto from = mark();
        ASSERT_GE (from, 0) << host->transcript();
        ASSERT_TRUE (
            eventually ([&] { return mark() - from >= (juce::int64) (seconds * liveAirRate) || !host->isRunning(); }));
    }

    testing_support::TemporaryFolder folder{ "orvel-air-live-e2e" };
    juce::File presetFolder = folder / "home/.config/OrvelBrask/AirPresets";
    juce::File shots;
    std::unique_ptr<HostSession> host;
};

double hertzIn (const juce::String& text)
{
    const double value = text.retainCharacters ("0123456789.").getDoubleValue();
    return text.containsIgnoreCase ("kHz") ? value * 1000.0 : value;
}

// The changes to the files of a folder, as the kernel reports them (reads are not watched).
class FolderWatch
{
public:
    struct Event
    {
        std::uint32_t mask, cookie;
        juce::String name;
    };

    explicit FolderWatch (const juce::File& folder)
        : fd (inotify_init1 (IN_NONBLOCK))
    {
        if (fd < 0
            || inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(),
                                  IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE)
                   < 0)
            ADD_FAILURE() << "cannot watch " << folder.getFullPathName();
    }
    ~FolderWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;

    // The events so far, oldest first.
    std::vector<Event> events()
    {
        alignas (inotify_event) char bytes[16384];
        for (ssize_t count; fd >= 0 && (count = ::read (fd, bytes, sizeof (bytes))) > 0;)
            for (ssize_t at = 0; at < count;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (bytes + at);
                seen.push_back ({ e->mask, e->cookie, e->len > 0 ? juce::String::fromUTF8 (e->name) : juce::String() });
                at += (ssize_t) (sizeof (inotify_event) + e->len);
            }
        return seen;
    }

    static juce::String describe (const std::vector<Event>& events)
    {
        juce::String text;
        for (const auto& e : events)
            text << juce::String::toHexString ((int) e.mask) << " " << (int) e.cookie << " " << e.name << "\n";
        return text;
    }

private:
    int fd;
    std::vector<Event> seen;
};
} // namespace

TEST_F (AirPageLive, FindWritesTheSinesFrequencyAndSetFromDeRingTheRingsOne)
{
    struct Case
    {
        const char* button;
        double sineHz;
        const char* shows; // what the page shows of the sine, blanks left out: FIND's result after
                           // the click, or the de-ringer's ring memory before it
    };
    const Case cases[] = { { "FIND", 9870.0, "found:" }, { "SET FROM DE-RING", 9000.0, "ringinthede-ringer's" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        start ({ "--in", writeNoiseAndSine (folder / "input.wav", c.sineHz).getFullPathName() });
        play (2.0); // the page's spectrum and the de-ringer's memory have settled on the sine
        const bool findsOnClick = juce::String (c.button) == "FIND";
        if (!findsOnClick)
        {
            const auto ring = waitForText ("ring", [&c] (const juce::String& t)
                                           { return t.startsWith (c.shows) && t.endsWith ("9.00kHz"); });
            ASSERT_TRUE (ring.has_value()) << host->transcript();
        }

        // Away from the default 10 kHz, to the sine's frequency within a bin (11.7 Hz and 23.4 Hz).
        click (c.button);
        const auto written = nextCutFrequencyText();
        EXPECT_NEAR (hertzIn (written), c.sineHz, findsOnClick ? 12.0 : 24.0) << written << "\n" << host->transcript();
        if (findsOnClick)
        {
            const auto found = waitForText ("found", [&c] (const juce::String& t) { return t.startsWith (c.shows); });
            ASSERT_TRUE (found.has_value());
            EXPECT_NEAR (hertzIn (*found), c.sineHz, 12.0) << *found;
        }
        quit();
    }
}

TEST_F (AirPageLive, AutoWithNoSongOpensTheSongChooserAndWritesNothingYet)
{
    start ({});
    click ("AUTO");
    ASSERT_TRUE (
        eventually ([&] { return windowTitled ("AUTO: the song file to measure (also used by FRAMES)").isNotEmpty(); }))
        << "no song chooser after the click on AUTO\n"
        << host->transcript();

    // Nothing is measured yet, so nothing is applied: no value reaches the host.
    const auto shown = snapshot ("chooser-open");
    ASSERT_TRUE (shown.has_value());
    EXPECT_FALSE (
        shown->text ([] (const juce::String& t) { return t.startsWith ("AUTO:") || t.startsWith ("AUTO+"); }));
    EXPECT_FALSE (host->getLines().joinIntoString ("\n").contains ("param ")) << host->transcript();
}

TEST_F (AirPageLive, SaveReplacesAPresetOnlyThroughARename)
{
    const auto target = presetFolder.getChildFile ("Live.json");
    target.replaceWithText ("{\"deringerAmount\": 11}"); // an older preset of that name
    start ({});
    FolderWatch watch (presetFolder);

    click ("SAVE");
    juce::String dialog;
    ASSERT_TRUE (eventually ([&] { return (dialog = windowTitled ("Save AIR preset")).isNotEmpty(); }))
        << host->transcript();
    xdotool ({ "windowfocus", "--sync", dialog });
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "Live" }).has_value());
    ASSERT_TRUE (xdotool ({ "key", "Return" }).has_value());
    ASSERT_TRUE (eventually ([&] { return juce::JSON::parse (target.loadFileAsString()).hasProperty ("cutFreq"); }))
        << target.loadFileAsString() << host->transcript();

    // Written beside it under another name, then renamed over it: the old file was never opened
    // for writing, so a failed write could not have cut it short.
    const auto events = watch.events();
    std::vector<FolderWatch::Event> onTarget;
    for (const auto& e : events)
        if (e.name == target.getFileName())
            onTarget.push_back (e);
    ASSERT_EQ (onTarget.size(), 1u) << FolderWatch::describe (events);
    ASSERT_EQ (onTarget[0].mask, (std::uint32_t) IN_MOVED_TO) << FolderWatch::describe (events);
    juce::String temporary;
    bool closedBeforeTheRename = false;
    for (const auto& e : events)
    {
        if ((e.mask & IN_MOVED_FROM) != 0 && e.cookie == onTarget[0].cookie)
        {
            temporary = e.name;
            break;
        }
    }
    for (const auto& e : events)
    {
        if (e.name == temporary && (e.mask & IN_CLOSE_WRITE) != 0)
            closedBeforeTheRename = true;
        if (e.name == temporary && (e.mask & IN_MOVED_FROM) != 0)
            break;
    }
    ASSERT_TRUE (temporary.isNotEmpty()) << FolderWatch::describe (events);
    EXPECT_TRUE (closedBeforeTheRename) << FolderWatch::describe (events);
    EXPECT_FALSE (presetFolder.getChildFile (temporary).exists());

    // The preset row shows the saved preset.
    EXPECT_TRUE (waitForText ("label", [] (const juce::String& t) { return t == "Live"; }).has_value());
}
