// The processors page live in our host while audio plays: values the host writes reach the pages,
// the host switches pages and asks the editor for snapshots (its controls, its drawn texts and its
// picture) through the editor command's input lines, and clicks land through xdotool. The host
// runs as a child process on the X display this program was started on (CTest runs it on an Xvfb
// of its own). Each wait is on a line of the host or a snapshot, with a generous limit; audio time
// is read from the host's "mark" answers, never from this program's clock.
// ORVEL_E2E_PNG_DIR keeps the snapshots for a person to look at.

#include "HostSession.h"

#include "E2ePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <vector>

namespace
{
using E2e::builtBundle;
using E2e::HostSession;

constexpr int hostRate = 48000; // the host's default

// The processors page's pages, as the strip numbers them.
enum Page
{
    resPage = 0,
    gluePage = 2,
    transPage = 5,
    compPage = 9,
    maxPage = 13,
    pageCount = 14
};

// Where COMP's history graph is on its page, in the editor's pixels (the panel at (768, 100)).
const juce::Rectangle<int> compGraph (768 + 2, 100 + 34, 540, 176);

// What the editor wrote of itself: the page, its graph, its controls, the runs of text it drew and
// its picture.
struct Snapshot
{
    struct Control
    {
        juce::String kind;
        juce::Rectangle<int> bounds;
        bool on = false;
        juce::String text;
    };
    struct Text
    {
        juce::Point<int> at;
        juce::String text;
    };

    int page = -1;
    juce::Rectangle<int> graph;
    std::vector<Control> controls;
    std::vector<Text> texts;
    juce::Image picture;
    juce::String raw;

    static std::optional<Snapshot> read (const juce::File& prefix)
    {
        Snapshot s;
        s.raw = prefix.getSiblingFile (prefix.getFileName() + ".txt").loadFileAsString();
        s.picture = juce::ImageFileFormat::loadFrom (prefix.getSiblingFile (prefix.getFileName() + ".png"));
        if (s.raw.isEmpty() || !s.picture.isValid())
            return std::nullopt;
        for (const auto& line : juce::StringArray::fromLines (s.raw))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");
            const auto bounds = [&words]
            {
                return juce::Rectangle<int> (words[1].getIntValue(), words[2].getIntValue(), words[3].getIntValue(),
                                             words[4].getIntValue());
            };
            if (words[0] == "page")
                s.page = words[1].getIntValue();
            else if (words[0] == "graph")
                s.graph = bounds();
            else if (words[0] == "button")
                s.controls.push_back ({ words[0], bounds(), words[5] == "on", words[6].unquoted() });
            else if (words[0] == "label" || words[0] == "combo")
                s.controls.push_back ({ words[0], bounds(), false, words[5].unquoted() });
            else if (words[0] == "text")
                s.texts.push_back ({ { words[1].getIntValue(), words[2].getIntValue() }, words[4].unquoted() });
        }
        return s;
    }

    // Whether any control or drawn run holds the words, blanks aside (a drawing leaves blanks out).
    bool shows (const juce::String& words) const
    {
        const auto bare = [] (const juce::String& t) { return t.removeCharacters (" "); };
        for (const auto& c : controls)
            if (bare (c.text).contains (bare (words)))
                return true;
        for (const auto& t : texts)
            if (bare (t.text).contains (bare (words)))
                return true;
        return false;
    }

    // The drawn run that starts with the text.
    std::optional<Text> drawn (const juce::String& start) const
    {
        for (const auto& t : texts)
            if (t.text.startsWith (start))
                return t;
        return std::nullopt;
    }

    // The showing button with this text inside the area.
    std::optional<Control> button (const juce::String& text,
                                   juce::Rectangle<int> within = { 0, 0, 100000, 100000 }) const
    {
        for (const auto& c : controls)
            if (c.kind == "button" && c.text == text && within.contains (c.bounds.getCentre()))
                return c;
        return std::nullopt;
    }

    // The columns of an area that hold a warm pixel (red well above blue: the meters' orange).
    int warmColumns (juce::Rectangle<int> area) const
    {
        area = area.getIntersection (picture.getBounds());
        int columns = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (const auto c = picture.getPixelAt (x, y); c.getRed() >= c.getBlue() + 40 && c.getRed() > 90)
                {
                    ++columns;
                    break;
                }
        return columns;
    }

    // The pixels of an area that differ between two pictures.
    static int differingPixels (const Snapshot& a, const Snapshot& b, juce::Rectangle<int> area)
    {
        area = area.getIntersection (a.picture.getBounds()).getIntersection (b.picture.getBounds());
        int count = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (a.picture.getPixelAt (x, y) != b.picture.getPixelAt (x, y))
                    ++count;
        return count;
    }
};

class LivePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: CTest runs these on an Xvfb of its own";
        (folder / "home/.config").createDirectory();
        const auto kept = juce::SystemStats::getEnvironmentVariable ("ORVEL_E2E_PNG_DIR", {});
        shots = kept.isNotEmpty() ? juce::File (kept) : folder / "shots";
        shots.createDirectory();
    }

    // The editor with these host options (audio, parameters), on a page.
    std::unique_ptr<HostSession> start (int page, const juce::StringArray& options) const
    {
        juce::StringArray arguments{ "editor", builtBundle().getFullPathName(), "--stdin" };
        arguments.addArray (options);
        const auto home = (folder / "home").getFullPathName().toStdString();
        auto host = std::make_unique<HostSession> (
            arguments,
            std::map<std::string, std::string>{ { "HOME", home }, { "XDG_CONFIG_HOME", home + "/.config" } });
        EXPECT_TRUE (host->waitFor ([] (const juce::String& line) { return line == "ready"; }).has_value())
            << host->transcript();
        showPage (*host, page);
        return host;
    }

    static void showPage (HostSession& host, int page)
    {
        host.send ("page " + juce::String (page));
        EXPECT_TRUE (answered (host, "page " + juce::String (page))) << host.transcript();
    }

    // Waits for the host's answer to a line: the line itself (or what it names), or its failure.
    static bool answered (HostSession& host, const juce::String& answer)
    {
        const auto line = host.waitFor ([&] (const juce::String& l) { return l == answer || l == "failed " + answer; });
        return line.has_value() && *line == answer;
    }

    // The editor's snapshot now, kept under a name of this test.
    std::optional<Snapshot> snapshot (HostSession& host, const juce::String& name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto prefix = shots.getChildFile (juce::String (test->name()) + "-" + name);
        host.send ("snapshot " + prefix.getFullPathName());
        if (!answered (host, "snapshot " + prefix.getFullPathName()))
            return std::nullopt;
        return Snapshot::read (prefix);
    }

    // Snapshots until one passes the test, while the host runs and within the limit.
    template <typename Test>
    std::optional<Snapshot> snapshotUntil (HostSession& host, const juce::String& name, Test&& test)
    {
        const double limit = juce::Time::getMillisecondCounterHiRes() + HostSession::defaultLimitSeconds * 1000.0;
        for (int n = 0; host.isRunning() && juce::Time::getMillisecondCounterHiRes() < limit; ++n)
        {
            auto shot = snapshot (host, name + "-" + juce::String (n % 10)); // the last ten kept
            if (!shot.has_value())
                return std::nullopt;
            if (test (*shot))
                return shot;
        }
        return std::nullopt;
    }

    // The samples the host has played so far.
    static juce::int64 played (HostSession& host)
    {
        host.send ("mark");
        const auto line = host.waitForPrefix ("mark ");
        return line.has_value() ? line->fromFirstOccurrenceOf (" ", false, false).getLargeIntValue() : -1;
    }

    // Lets this much more audio play, so the page's timers have run against it.
    static bool play (HostSession& host, double seconds)
    {
        const auto from = played (host);
        const double limit = juce::Time::getMillisecondCounterHiRes() + HostSession::defaultLimitSeconds * 1000.0;
        while (host.isRunning() && juce::Time::getMillisecondCounterHiRes() < limit)
        {
            const auto now = played (host);
            if (from < 0 || now < 0)
                return false;
            if ((double) (now - from) >= seconds * hostRate)
                return true;
        }
        return false;
    }

    static void write (HostSession& host, const juce::String& line, const juce::String& answerStart)
    {
        host.send (line);
        EXPECT_TRUE (host.waitFor ([&] (const juce::String& l) { return l.startsWith (answerStart); }).has_value())
            << host.transcript();
    }

    static void quit (HostSession& host)
    {
        host.send ("quit");
        EXPECT_EQ (host.finish(), 0) << host.transcript();
    }

    testing_support::TemporaryFolder folder{ "orvel-live-pages-e2e" };
    juce::File shots;
};
} // namespace

TEST_F (LivePages, CompHistoryFillsWithNoiseAndEmptiesAfterTheHostSwitchesCompOff)
{
    auto host =
        start (compPage, { "--signal", "noise:-3", "--param", "punchCompEnabled=1", "--param", "alphaThresh=0" });

    // Most of the 90 values show a reduction; the read-out names one.
    const auto full = snapshotUntil (*host, "on", [] (const Snapshot& s) { return s.warmColumns (compGraph) > 400; });
    ASSERT_TRUE (full.has_value()) << host->transcript();
    const auto readOut = full->drawn ("GAIN REDUCTION");
    ASSERT_TRUE (readOut.has_value()) << full->raw;
    EXPECT_TRUE (readOut->text.contains ("-") && readOut->text.endsWith ("dB")) << readOut->text;
    EXPECT_FALSE (readOut->text.contains (" 0.0 dB")) << readOut->text;

    write (*host, "param punchCompEnabled 0", "set ");
    const auto empty = snapshotUntil (*host, "off", [] (const Snapshot& s) { return s.warmColumns (compGraph) == 0; });
    ASSERT_TRUE (empty.has_value()) << "the history never emptied\n" << host->transcript();
    const auto after = empty->drawn ("GAIN REDUCTION");
    ASSERT_TRUE (after.has_value()) << empty->raw;
    EXPECT_TRUE (after->text.endsWith ("0.0 dB")) << after->text;

    // And it stays empty: the module is off, so no value comes back.
    ASSERT_TRUE (play (*host, 1.0));
    const auto later = snapshot (*host, "later");
    ASSERT_TRUE (later.has_value());
    EXPECT_EQ (later->warmColumns (compGraph), 0);
    quit (*host);
}

TEST_F (LivePages, MaxModeWrittenByTheHostEachBlockWinsOverAClickOnClean)
{
    auto host = start (maxPage, { "--signal", "noise:-12", "--param", "maxEnabled=1" });
    const auto topRow = juce::Rectangle<int> (760, 100, 560, 30); // the panel's ENABLE row
    const auto clickClean = [&] (const Snapshot& s)
    {
        const auto clean = s.button ("CLEAN", topRow);
        ASSERT_TRUE (clean.has_value()) << s.raw;
        ASSERT_TRUE (E2e::clickAt (clean->bounds.getCentreX(), clean->bounds.getCentreY()));
        // The click reached the plug-in: it tells the host the value it wrote (maxMode 1, CLEAN).
        EXPECT_TRUE (
            host->waitFor ([] (const juce::String& l) { return l.startsWith ("param ") && l.contains ("\"CLEAN\""); })
                .has_value())
            << host->transcript();
    };
    const auto lit = [&] (const Snapshot& s, const juce::String& text)
    {
        const auto b = s.button (text, topRow);
        return b.has_value() && b->on;
    };

    // The host replays PUNCH (maxMode 0) before every block.
    write (*host, "every-block maxMode 0", "every-block ");
    const auto before = snapshotUntil (*host, "punch", [&] (const Snapshot& s) { return lit (s, "PUNCH"); });
    ASSERT_TRUE (before.has_value()) << host->transcript();
    clickClean (*before);
    ASSERT_TRUE (play (*host, 0.5)); // many blocks and ticks
    const auto after = snapshot (*host, "after-click");
    ASSERT_TRUE (after.has_value());
    EXPECT_TRUE (lit (*after, "PUNCH")) << after->raw;
    EXPECT_FALSE (lit (*after, "CLEAN")) << after->raw;

    // Without the host's writes the same click keeps CLEAN: the check above can fail.
    write (*host, "every-block off", "every-block off");
    clickClean (*after);
    const auto kept = snapshotUntil (*host, "clean", [&] (const Snapshot& s) { return lit (s, "CLEAN"); });
    ASSERT_TRUE (kept.has_value()) << host->transcript();
    ASSERT_TRUE (play (*host, 0.5));
    const auto stays = snapshot (*host, "clean-stays");
    ASSERT_TRUE (stays.has_value());
    EXPECT_TRUE (lit (*stays, "CLEAN")) << stays->raw;
    EXPECT_FALSE (lit (*stays, "PUNCH")) << stays->raw;
    quit (*host);
}

TEST_F (LivePages, NoPageShowsTheDeEsserOrThePunchFilter)
{
    auto host = start (resPage, { "--signal", "noise:-18" });
    // The module pages open with their title row; the pages with a graph have none.
    const std::map<int, juce::String> titles{ { 9, "COMP - " },
                                              { 10, "REVERSE VERB - " },
                                              { 11, "AIR - " },
                                              { 12, "SWEEP - " },
                                              { 13, "MAX - " } };
    juce::StringArray seen;
    for (int page = 0; page < pageCount; ++page)
    {
        showPage (*host, page);
        const auto shot = snapshot (*host, "page" + juce::String (page));
        ASSERT_TRUE (shot.has_value()) << host->transcript();
        EXPECT_EQ (shot->page, page);
        EXPECT_GT (shot->texts.size(), 20u) << "page " << page << " drew its texts\n" << shot->raw;
        if (const auto title = titles.find (page); title != titles.end())
        {
            EXPECT_TRUE (shot->drawn (title->second).has_value()) << "page " << page << "\n" << shot->raw;
        }
        else
            EXPECT_FALSE (shot->graph.isEmpty()) << "page " << page << "\n" << shot->raw;
        EXPECT_FALSE (shot->shows ("DE-ESSER")) << "page " << page << "\n" << shot->raw;
        EXPECT_FALSE (shot->shows ("PUNCH FILTER")) << "page " << page << "\n" << shot->raw;
        // Each page draws something of its own.
        EXPECT_FALSE (seen.contains (shot->raw)) << "page " << page;
        seen.add (shot->raw);
    }
    quit (*host);
}

TEST_F (LivePages, GlueHistoryFillsWithLoudNoise)
{
    auto host = start (gluePage, { "--signal", "noise:-3", "--param", "glueEnabled=1" });
    // The history's bars hang from just below the box's title, right of the transfer curve's box;
    // the top rows of the box, above the LEARN NEEDED overlay (and its orange frame), see every bar.
    const auto boxOf = [] (const Snapshot& s) -> std::optional<juce::Rectangle<int>>
    {
        const auto title = s.drawn ("GAIN REDUCTION");
        if (!title.has_value() || s.graph.isEmpty())
            return std::nullopt;
        return juce::Rectangle<int>::leftTopRightBottom (title->at.x, title->at.y + 10, s.graph.getRight() - 12,
                                                         title->at.y + 19);
    };
    const auto filled = snapshotUntil (*host, "on",
                                       [&] (const Snapshot& s)
                                       {
                                           const auto box = boxOf (s);
                                           return box.has_value() && s.warmColumns (*box) > box->getWidth() * 3 / 4;
                                       });
    ASSERT_TRUE (filled.has_value()) << host->transcript();

    // Off, the box empties again: the orange above was the history.
    write (*host, "param glueEnabled 0", "set ");
    const auto empty = snapshotUntil (*host, "off",
                                      [&] (const Snapshot& s)
                                      {
                                          const auto box = boxOf (s);
                                          return box.has_value() && s.warmColumns (*box) == 0;
                                      });
    EXPECT_TRUE (empty.has_value()) << host->transcript();
    quit (*host);
}

TEST_F (LivePages, TransGraphMovesFromSecondToSecond)
{
    auto host = start (transPage, { "--signal", "noise:-6", "--param", "tgEnabled=1" });
    ASSERT_TRUE (play (*host, 1.0));
    auto previous = snapshot (*host, "0");
    ASSERT_TRUE (previous.has_value());
    ASSERT_FALSE (previous->graph.isEmpty()) << previous->raw;
    for (int second = 1; second <= 3; ++second)
    {
        ASSERT_TRUE (play (*host, 1.0));
        auto next = snapshot (*host, juce::String (second));
        ASSERT_TRUE (next.has_value());
        EXPECT_GT (Snapshot::differingPixels (*previous, *next, next->graph), 200) << "second " << second;
        previous = std::move (next);
    }
    quit (*host);
}

TEST_F (LivePages, LearnOnTheResPageReplacesLearnNeededByTheBackdrop)
{
    auto host = start (resPage, { "--signal", "noise:-12" });
    const auto before = snapshot (*host, "before");
    ASSERT_TRUE (before.has_value());
    EXPECT_TRUE (before->shows ("LEARN NEEDED")) << before->raw;

    // The user's path: LEARN, some music, STOP.
    const auto learn = before->button ("LEARN");
    ASSERT_TRUE (learn.has_value()) << before->raw;
    ASSERT_TRUE (E2e::clickAt (learn->bounds.getCentreX(), learn->bounds.getCentreY()));
    const auto learning =
        snapshotUntil (*host, "learning", [] (const Snapshot& s) { return s.button ("STOP").has_value(); });
    ASSERT_TRUE (learning.has_value()) << host->transcript();
    ASSERT_TRUE (play (*host, 4.0));
    const auto stop = learning->button ("STOP");
    ASSERT_TRUE (E2e::clickAt (stop->bounds.getCentreX(), stop->bounds.getCentreY()));

    const auto learned =
        snapshotUntil (*host, "learned",
                       [] (const Snapshot& s) {
                           return s.button ("LEARN").has_value() && !s.shows ("LEARN NEEDED") && !s.shows ("LEARNING");
                       });
    ASSERT_TRUE (learned.has_value()) << host->transcript();
    // The backdrop fills the graph where the overlay's dark veil was.
    EXPECT_GT (Snapshot::differingPixels (*before, *learned, learned->graph), learned->graph.getWidth() * 20);
    quit (*host);
}

TEST_F (LivePages, LinesItCannotCarryOutAreReportedAndTheHostCarriesOn)
{
    auto host = start (resPage, {}); // no audio
    const juce::StringArray bad{ "bogus",
                                 "param noSuchParameter 0.5",
                                 "param vibeAmount 7",
                                 "param vibeAmount nan",
                                 "param vibeAmount",
                                 "every-block vibeAmount 0.5", // no audio plays
                                 "page x",
                                 "columns some",
                                 "cpu -1",
                                 "cpu many" };
    for (const auto& line : bad)
        host->send (line);
    // Still answering, and a good write after them lands.
    write (*host, "param vibeAmount 0.25", "set ");
    EXPECT_TRUE (snapshot (*host, "after").has_value()) << host->transcript();
    quit (*host);

    const auto errors = host->getErrors();
    for (const auto& line : bad)
        EXPECT_TRUE (errors.contains (line)) << line << "\n" << errors;
    for (const auto& line : host->getLines())
        EXPECT_FALSE (line.startsWith ("set ") && !line.endsWith (" 0.250000")) << line;
}
