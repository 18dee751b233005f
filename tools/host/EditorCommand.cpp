#include "tools/host/EditorCommand.h"

#include "tools/host/CommandOptions.h"
#include "tools/host/EditorRequests.h"
#include "tools/host/LiveAudio.h"
#include "tools/host/TextNumbers.h"
#include "tools/host/XDisplay.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>

#include <poll.h>
#include <unistd.h>

namespace OrvelHost
{

namespace
{
constexpr int sliceMs = 10;                  // the message loop runs in slices this long between our own checks
constexpr double readyLimitSeconds = 60.0;   // generous: a loaded machine draws slowly, a broken plug-in never
constexpr double requestLimitSeconds = 60.0; // the same for the editor's answer to a request
constexpr double longestCpuSpan = 3600.0;

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// Values and gestures as the host sees them. The framework's host calls this from the message
// thread for edits from the plug-in's window and from the audio thread for values the plug-in
// reports while processing, so events wait in a locked queue and are written on the message thread.
class EventLog : public juce::AudioProcessorListener
{
public:
    EventLog (HostedPlugin& pluginToWatch, std::ostream& destination)
        : plugin (pluginToWatch)
        , out (destination)
    {
        plugin.getInstance().addListener (this);
    }

    ~EventLog() override { plugin.getInstance().removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        push ({ Kind::value, index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        push ({ Kind::gestureBegin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        push ({ Kind::gestureEnd, index, 0.0f });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void write()
    {
        std::vector<Event> events;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            events.swap (pending);
        }
        for (const auto& e : events)
        {
            auto* p = plugin.getParameter (e.index);
            if (p == nullptr)
                continue;
            const auto id = juce::String (HostedPlugin::getVst3Id (*p));
            if (e.kind == Kind::value)
                out << "param " << id << " " << juce::String (e.value, 6) << " \"" << p->getName (1024) << "\" \""
                    << p->getText (e.value, 1024) << "\"\n";
            else
                out << "gesture " << (e.kind == Kind::gestureBegin ? "begin " : "end ") << id << "\n";
        }
        if (!events.empty())
            out.flush();
    }

private:
    enum class Kind
    {
        value,
        gestureBegin,
        gestureEnd
    };
    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    void push (const Event& e)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pending.push_back (e);
    }

    HostedPlugin& plugin;
    std::ostream& out;
    std::mutex mutex;
    std::vector<Event> pending;
};

// Lines from the standard input, read without ever blocking the message loop.
class CommandInput
{
public:
    explicit CommandInput (bool enabled)
        : open (enabled)
    {
    }

    bool isOpen() const noexcept { return open; }

    // The complete lines that have arrived; the end of the input reads as "quit".
    juce::StringArray read()
    {
        juce::StringArray lines;
        while (open)
        {
            pollfd input{ STDIN_FILENO, POLLIN, 0 };
            if (::poll (&input, 1, 0) <= 0 || (input.revents & (POLLIN | POLLHUP)) == 0)
                break;
            char bytes[4096];
            const auto count = ::read (STDIN_FILENO, bytes, sizeof (bytes));
            if (count <= 0)
            {
                open = false;
                lines.add ("quit");
                break;
            }
            partial.append (bytes, (size_t) count);
        }
        for (auto end = partial.find ('\n'); end != std::string::npos; end = partial.find ('\n'))
        {
            lines.add (juce::String::fromUTF8 (partial.data(), (int) end).trim());
            partial.erase (0, end + 1);
        }
        return lines;
    }

private:
    bool open;
    std::string partial;
};

// The plug-in's editor in a top-level window of the host at the screen's top-left corner.
class ShownEditor : private juce::ComponentListener
{
public:
    ShownEditor (juce::AudioPluginInstance& instance, const EditorSettings& settings, std::ostream& destination)
        : out (destination)
    {
        editor.reset (instance.createEditorIfNeeded());
        if (editor == nullptr)
            return;

        // A host gives its content scale to the view as it shows it: the framework's host
        // passes it through IPlugViewContentScaleSupport now and again once the view is attached.
        if (settings.hostScaleGiven)
            editor->setScaleFactor ((float) settings.hostScale);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->addComponentListener (this);
        reportSize();
    }

    ~ShownEditor() override
    {
        if (editor != nullptr)
            editor->removeComponentListener (this);
    }

    bool exists() const noexcept { return editor != nullptr; }

    unsigned long window() const
    {
        auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    juce::Rectangle<int> area() const { return editor->getLocalBounds(); }

    // The plug-in's window is mapped inside ours at our size and has drawn something: the
    // framework's host paints its own window black.
    bool isReady() const
    {
        juce::Rectangle<int> embedded;
        if (window() == 0 || !findEmbeddedWindow (window(), embedded) || embedded.getWidth() != area().getWidth()
            || embedded.getHeight() != area().getHeight())
            return false;

        // Three lines across the window tell drawn from blank at a fraction of a whole grab's cost.
        for (const int y : { area().getHeight() / 4, area().getHeight() / 2, area().getHeight() * 3 / 4 })
            if (const auto line = grabWindowArea (window(), area().withY (y).withHeight (1)))
                for (int x = 0; x < line->getWidth(); ++x)
                    if ((line->getPixelAt (x, 0).getARGB() & 0xffffffu) != 0)
                        return true;
        return false;
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            reportSize();
    }

    void reportSize()
    {
        const auto size = area();
        if (size == lastReported)
            return;
        lastReported = size;
        out << "size " << size.getWidth() << " " << size.getHeight() << std::endl;
    }

    std::ostream& out;
    std::unique_ptr<juce::AudioProcessorEditor> editor; // the framework's window around the plug-in's view
    juce::Rectangle<int> lastReported;
};

juce::int64 residentKilobytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (juce::int64) resident * (juce::int64)::sysconf (_SC_PAGESIZE) / 1024;
}

// One opening's loop: the window, the log, the commands, the grabs.
class Session
{
public:
    Session (HostedPlugin& p, const EditorSettings& s, std::ostream& o, std::ostream& logStream, LiveAudio* a,
             EditorRequests* r)
        : plugin (p)
        , settings (s)
        , out (o)
        , log (p, logStream)
        , commands (s.commandsFromStdin)
        , audio (a)
        , requests (r)
    {
        for (const auto& grab : settings.grabs)
            pendingGrabs.push_back (grab);
    }

    // Returns false with an error when the window did not show; quit is set by a "quit" line.
    bool runOpening (int opening, juce::String& error)
    {
        ShownEditor shown (plugin.getInstance(), settings, out);
        if (!shown.exists())
        {
            error = "the plug-in has no editor";
            return false;
        }
        if (opening == 1)
            out << "window " << juce::String (shown.window()) << std::endl;

        const double readyLimit = nowSeconds() + readyLimitSeconds;
        while (!shown.isReady())
        {
            if (nowSeconds() > readyLimit)
            {
                error = "the plug-in's window did not show within " + juce::String (readyLimitSeconds) + " s";
                return false;
            }
            pump();
        }
        out << "ready" << std::endl;

        const double started = nowSeconds();
        const bool untilQuit = commands.isOpen() && !settings.seconds.has_value();
        const double length = settings.seconds.value_or (1.0);
        while (!quit && (untilQuit || nowSeconds() - started < length || (opening == 1 && hasTimedGrabs())))
        {
            pump();
            handleCommands (shown);
            finishCpuMeasure();
            if (opening == 1)
                takeGrabs (shown, nowSeconds() - started, false);
        }
        if (opening == 1)
            takeGrabs (shown, 0.0, true);
        if (grabError.isNotEmpty())
        {
            error = grabError;
            return false;
        }
        return true;
    }

    void pump()
    {
        HostedPlugin::pumpMessages (sliceMs);
        log.write();
    }

    bool quitRequested() const noexcept { return quit; }

private:
    bool hasTimedGrabs() const
    {
        return std::any_of (pendingGrabs.begin(), pendingGrabs.end(),
                            [] (const EditorSettings::Grab& g) { return g.afterSeconds.has_value(); });
    }

    void takeGrabs (const ShownEditor& shown, double elapsed, bool closing)
    {
        for (auto it = pendingGrabs.begin(); it != pendingGrabs.end();)
        {
            if (closing || (it->afterSeconds.has_value() && elapsed >= *it->afterSeconds))
            {
                grab (shown, it->file);
                it = pendingGrabs.erase (it);
            }
            else
                ++it;
        }
    }

    void grab (const ShownEditor& shown, const juce::File& file)
    {
        juce::String error;
        const auto image = grabWindowArea (shown.window(), shown.area());
        if (!image.has_value())
            error = "cannot grab the window";
        if (error.isEmpty() && writePng (*image, file, error))
            out << "grabbed " << file.getFullPathName() << std::endl;
        else
            grabError = error;
    }

    void handleCommands (const ShownEditor& shown)
    {
        for (const auto& line : commands.read())
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");
            const auto& command = words[0];
            if (command == "quit")
                quit = true;
            else if (command == "grab" && words.size() >= 2)
                grab (shown, juce::File::getCurrentWorkingDirectory().getChildFile (
                                 line.fromFirstOccurrenceOf (" ", false, false).trim().unquoted()));
            else if (command == "region" && words.size() == 5)
                region (shown, words);
            else if (command == "mark")
            {
                // Input events sent to the plug-in's window before this line reach it first.
                HostedPlugin::pumpMessages (50);
                out << "mark " << (audio != nullptr ? audio->getProcessedSamples() : 0) << std::endl;
            }
            else if (command == "param" && words.size() == 3)
                setParameter (words);
            else if (command == "every-block" && (words.size() == 3 || (words.size() == 2 && words[1] == "off")))
                writeEachBlock (words);
            else if ((command == "page" && words.size() == 2 && parseWholeNumber (words[1]).has_value())
                     || (command == "columns" && words.size() == 2
                         && (words[1] == "vibe" || words[1] == "none" || words[1] == "all")))
                askEditor (line, line);
            else if (command == "snapshot" && words.size() >= 2)
                snapshot (line.fromFirstOccurrenceOf (" ", false, false).trim().unquoted());
            else if (command == "cpu" && words.size() == 2)
                startCpuMeasure (words[1]);
            else if (line.isNotEmpty())
                std::cerr << "unknown command: " << line << std::endl;
        }
    }

    struct ParameterWrite
    {
        HostedPlugin::HostedParameter* parameter;
        float value;
    };

    // The parameter and normalised value of a "<command> <id> <value>" line; nothing, with a
    // message on stderr, when either is not there.
    std::optional<ParameterWrite> readParameterWrite (const juce::StringArray& words)
    {
        auto* parameter = plugin.findParameter (words[1]);
        const auto value = parseDecimal (words[2]);
        if (parameter == nullptr || !value.has_value() || !(*value >= 0.0 && *value <= 1.0))
        {
            std::cerr << words[0] << " needs a parameter (VST3 id, parameter ID or name) and a value from 0 to 1: "
                      << words.joinIntoString (" ") << std::endl;
            return std::nullopt;
        }
        return ParameterWrite{ parameter, (float) *value };
    }

    static juce::String describe (const ParameterWrite& write)
    {
        return juce::String (HostedPlugin::getVst3Id (*write.parameter)) + " " + juce::String (write.value, 6);
    }

    // A host's write: the value reaches the plug-in through its controller and its next block,
    // as an automation point does.
    void setParameter (const juce::StringArray& words)
    {
        if (const auto write = readParameterWrite (words))
        {
            HostedPlugin::setNormalisedValue (*write->parameter, write->value);
            out << "set " << describe (*write) << std::endl;
        }
    }

    void writeEachBlock (const juce::StringArray& words)
    {
        if (audio == nullptr)
        {
            std::cerr << "every-block needs audio (--in or --signal): " << words.joinIntoString (" ") << std::endl;
            return;
        }
        if (words[1] == "off")
        {
            audio->stopWritingEachBlock();
            // The framework hands values written on the audio thread to the plug-in's controller
            // on a timer of this thread; taking the state hands them over now, so none of them
            // lands after the answer (and after a click the caller makes next).
            juce::MemoryBlock handedOver;
            plugin.getInstance().getStateInformation (handedOver);
            out << "every-block off" << std::endl;
        }
        else if (const auto write = readParameterWrite (words))
        {
            audio->writeEachBlock (write->parameter, write->value);
            out << "every-block " << describe (*write) << std::endl;
        }
    }

    // Hands lines to the plug-in's editor and runs the message loop until it has taken them and
    // the condition holds; then reports the answer, or "failed <line>" and the reason on stderr.
    bool askEditor (
        const juce::String& request, const juce::String& answer,
        const std::function<bool()>& done = [] { return true; })
    {
        if (requests == nullptr || !requests->send (request))
        {
            std::cerr << "cannot write the editor's request file" << std::endl;
            out << "failed " << answer << std::endl;
            return false;
        }
        const double limit = nowSeconds() + requestLimitSeconds;
        while (!(requests->taken() && done()))
        {
            if (nowSeconds() > limit)
            {
                std::cerr << "the plug-in's editor did not carry out \"" << request << "\" within "
                          << requestLimitSeconds << " s (it reads " << EditorRequests::variable << ")" << std::endl;
                out << "failed " << answer << std::endl;
                return false;
            }
            pump();
        }
        out << answer << std::endl;
        return true;
    }

    void snapshot (const juce::String& prefixText)
    {
        const auto prefix = juce::File::getCurrentWorkingDirectory().getChildFile (prefixText);
        const auto text = prefix.getSiblingFile (prefix.getFileName() + ".txt");
        const auto picture = prefix.getSiblingFile (prefix.getFileName() + ".png");
        text.deleteFile();
        picture.deleteFile();
        askEditor ("snapshot " + prefix.getFullPathName(), "snapshot " + prefix.getFullPathName(),
                   [text] { return text.existsAsFile(); });
    }

    // CPU time of the message thread (this one), the audio thread and the whole process over
    // the next seconds, reported as percentages of one core once they have passed.
    void startCpuMeasure (const juce::String& secondsText)
    {
        const auto seconds = parseDecimal (secondsText);
        if (!seconds.has_value() || !(*seconds > 0.0 && *seconds <= longestCpuSpan))
        {
            std::cerr << "cpu needs a number of seconds above 0 and at most " << longestCpuSpan << ": cpu "
                      << secondsText << std::endl;
            return;
        }
        cpu = CpuMeasure{ *seconds, nowSeconds(), cpuSeconds (currentThreadId()).value_or (0.0), audioCpuSeconds(),
                          cpuSeconds (0).value_or (0.0) };
    }

    void finishCpuMeasure()
    {
        if (!cpu.has_value())
            return;
        const double elapsed = nowSeconds() - cpu->startWall;
        if (elapsed < cpu->seconds)
            return;
        const auto share = [elapsed] (double now, double then)
        { return juce::String (100.0 * (now - then) / elapsed, 1); };
        out << "cpu " << juce::String (elapsed, 2) << " message "
            << share (cpuSeconds (currentThreadId()).value_or (0.0), cpu->message) << " audio "
            << share (audioCpuSeconds(), cpu->audio) << " process "
            << share (cpuSeconds (0).value_or (0.0), cpu->process) << std::endl;
        cpu.reset();
    }

    double audioCpuSeconds() const
    {
        const int id = audio != nullptr ? audio->getThreadId() : 0;
        return id != 0 ? cpuSeconds (id).value_or (0.0) : 0.0;
    }

    void region (const ShownEditor& shown, const juce::StringArray& words)
    {
        int values[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            const auto v = parseWholeNumber (words[i + 1]);
            if (!v.has_value() || *v < 0 || *v > 100000)
            {
                out << "unknown command: " << words.joinIntoString (" ") << std::endl;
                return;
            }
            values[i] = (int) *v;
        }
        const juce::Rectangle<int> area (values[0], values[1], values[2], values[3]);
        out << "region " << words.joinIntoString (" ", 1);
        if (const auto image = grabWindowArea (shown.window(), area))
            for (int y = 0; y < image->getHeight(); ++y)
                for (int x = 0; x < image->getWidth(); ++x)
                    out << " " << image->getPixelAt (x, y).toDisplayString (false).toLowerCase();
        out << std::endl;
    }

    HostedPlugin& plugin;
    const EditorSettings& settings;
    std::ostream& out;
    EventLog log;
    CommandInput commands;
    LiveAudio* audio;
    EditorRequests* requests; // none without commands from stdin
    std::vector<EditorSettings::Grab> pendingGrabs;
    juce::String grabError;
    bool quit = false;

    struct CpuMeasure
    {
        double seconds, startWall, message, audio, process;
    };
    std::optional<CpuMeasure> cpu;
};
} // namespace

int runEditor (HostedPlugin& plugin, const EditorSettings& settings, std::ostream& out, juce::String& error)
{
    std::ofstream logFile;
    if (settings.logFile != juce::File())
    {
        logFile.open (settings.logFile.getFullPathName().toStdString(), std::ios::out | std::ios::trunc);
        if (!logFile)
        {
            error = "cannot write the log " + settings.logFile.getFullPathName();
            return CommandLine::exitFailed;
        }
    }

    // Before any thread of ours runs: it sets a variable of this process that the editors read.
    std::unique_ptr<EditorRequests> requests;
    if (settings.commandsFromStdin)
        requests = std::make_unique<EditorRequests>();

    plugin.prepare (settings.rate, settings.block);

    std::unique_ptr<LiveAudio> audio;
    if (settings.input != nullptr)
    {
        audio = std::make_unique<LiveAudio> (plugin.getInstance(), *settings.input, settings.rate, settings.block);
        if (settings.recordFile != juce::File() && !audio->recordTo (settings.recordFile, error))
            return CommandLine::exitFailed;
        audio->start();
    }

    int result = CommandLine::exitOk;
    {
        Session session (plugin, settings, out, logFile.is_open() ? logFile : out, audio.get(), requests.get());
        int opened = 0;
        while (opened < settings.openings && !session.quitRequested())
        {
            ++opened;
            if (!session.runOpening (opened, error))
            {
                result = CommandLine::exitFailed;
                break;
            }
            // The window is gone: let the plug-in's deferred clean-up run before measuring.
            session.pump();
            out << "closed " << opened << std::endl;
            if (opened == 1)
                out << "rss 1 " << residentKilobytes() << std::endl;
        }
        if (result == CommandLine::exitOk && opened > 1)
            out << "rss " << opened << " " << residentKilobytes() << std::endl;
        session.pump();
    }

    if (audio != nullptr)
    {
        audio->stop();
        if (!audio->allFinite() && result == CommandLine::exitOk)
        {
            error = "the plug-in's output held non-finite samples";
            result = CommandLine::exitFailed;
        }
    }
    return result;
}

} // namespace OrvelHost
