#include "panels/air/AirPanelFixture.h"

#include <cmath>

namespace
{
constexpr double findRate = 48000.0;
constexpr int findBlockSize = 480; // 10 ms
} // namespace

// FIND on hand-set spectra: the most prominent peak in the search range, or "no peak" with FREQ
// left alone; never a change gesture.
TEST_F (AirPanelTest, FindWritesTheMostProminentPeakOrNothing)
{
    struct Case
    {
        double rate;
        std::vector<std::pair<int, float>> raised; // bin, dB over the flat -60
        float expectedHz;                          // 0: "no peak", FREQ untouched
        const char* expectedText;
    };
    const Case cases[] = {
        { 48000.0, { { 842, 10.0f } }, 9870.0f, "9.87 kHz" },
        { 48000.0, {}, 0.0f, "no peak" },
        { 48000.0, { { 842, 1.5f } }, 0.0f, "no peak" },
        { 48000.0, { { 842, 1.6f } }, 9870.0f, "9.87 kHz" },
        { 48000.0, { { 850, 6.0f }, { 900, 6.0f } }, 9960.0f, "9.96 kHz" }, // a tie: the lower bin
        { 44100.0, { { 695, 12.0f } }, 0.0f, "no peak" },                   // below the search range
        { 44100.0, { { 696, 12.0f } }, 7500.0f, "7.49 kHz" },
        { 44100.0, { { 1161, 12.0f } }, 12500.0f, "12.50 kHz" },
        { 44100.0, { { 1162, 12.0f } }, 0.0f, "no peak" },
    };
    for (const auto& c : cases)
    {
        setPlain ("airCutFreq", 8000.0f);
        fake->rate = c.rate;
        std::fill (fake->spectrum.begin(), fake->spectrum.end(), -60.0f);
        for (const auto& [bin, dB] : c.raised)
            fake->spectrum[(size_t) bin] += dB;

        testing_support::click (access().find());
        EXPECT_EQ (access().findResult(), c.expectedText) << c.expectedText << " at " << c.rate;
        EXPECT_FLOAT_EQ (plain ("airCutFreq"), c.expectedHz > 0.0f ? c.expectedHz : 8000.0f) << c.expectedText;
    }
    EXPECT_TRUE (withoutBlanks (drawnText (*panel, 9.0f)).contains ("found:nopeak"));
    EXPECT_EQ (host.gestures ("airCutFreq"), 0);
}

// The AIR page on the processor's own AIR module, whose display spectrum runs only while it is
// read. Audio comes block by block as from a host, and the page's timer ticks every 100 ms of it.
class AirFindTest : public ModulePanelFixture
{
protected:
    AirFindTest()
    {
        snapshotVariable.unset ("ORVEL_UI_SNAPSHOT_AIRTAB");
        processor->prepareToPlay (findRate, findBlockSize);
        panel = std::make_unique<AirPanel> (*processor);
        panel->setSize (544, 346);
    }

    AirPanelAccess access() { return { *panel }; }

    // A tone at hz for this long.
    void play (double hz, int milliseconds)
    {
        juce::AudioBuffer<float> block (2, findBlockSize);
        juce::MidiBuffer midi;
        for (int ms = 10; ms <= milliseconds; ms += 10)
        {
            for (int i = 0; i < findBlockSize; ++i)
            {
                const auto x = (float) (0.25 * std::sin (phase));
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / findRate,
                                   juce::MathConstants<double>::twoPi);
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor->processBlock (block, midi);
            if (ms % 100 == 0)
            {
                clock.advance (100);
                access().tick();
            }
        }
    }

    // FIND pressed with FREQ at 8 kHz: what it shows at once and after a second more of the tone.
    juce::String findWhilePlaying (double hz)
    {
        setPlain ("airCutFreq", 8000.0f);
        testing_support::click (access().find());
        const auto answeredAtOnce = access().findResult();
        play (hz, 1000);
        return answeredAtOnce + " | " + access().findResult();
    }

    testing_support::ScopedEnvironment snapshotVariable{ "ORVEL_UI_SNAPSHOT_AIRTAB" };
    ui::ManualClock clock;
    ui::ScopedClock clockScope{ clock };
    std::unique_ptr<AirPanel> panel;
    double phase = 0.0;
};

// FIND pressed the moment RING opens looks at what plays from then on, as a FIND pressed after the
// page has been open a while does: not at the floor of a spectrum that never ran, nor at a tone
// that stopped while nobody read the spectrum.
TEST_F (AirFindTest, FindAtOnceAfterOpeningAgreesWithFindLater)
{
    // Nothing measured yet: the first press waits for the 9 kHz tone instead of finding no peak.
    const auto first = findWhilePlaying (9000.0);
    EXPECT_EQ (first, " | 9.00 kHz");
    EXPECT_FLOAT_EQ (plain ("airCutFreq"), 9000.0f);

    // The page open a while: FIND answers at once, with the same.
    play (9000.0, 1000);
    EXPECT_EQ (findWhilePlaying (9000.0), "9.00 kHz | 9.00 kHz");

    // Away on FILL the spectrum keeps 9 kHz once its last read has run out, while 11 kHz plays.
    panel->setSubTab (AirPanel::fill);
    play (9000.0, 2000);
    play (11000.0, 2000);
    panel->setSubTab (AirPanel::ring);
    const auto reopened = findWhilePlaying (11000.0);
    const auto later = access().findResult();
    EXPECT_TRUE (later.startsWith ("11.0")) << later;
    EXPECT_EQ (reopened, "9.00 kHz | " + later) << "the earlier result stays until the new one";
    EXPECT_NEAR (plain ("airCutFreq"), 11000.0f, 20.0f);

    play (11000.0, 1000);
    EXPECT_EQ (findWhilePlaying (11000.0), later + " | " + later);
}

// Without audio the spectrum never moves: FIND answers from it as it stands after about a second
// instead of waiting for good.
TEST_F (AirFindTest, FindWithoutAudioAnswersAfterASecond)
{
    testing_support::click (access().find());
    for (int ms = 100; ms <= 900; ms += 100)
    {
        clock.advance (100);
        access().tick();
    }
    EXPECT_EQ (access().findResult(), "") << "still waiting for audio";

    for (int ms = 1000; ms <= 2000; ms += 100)
    {
        clock.advance (100);
        access().tick();
    }
    EXPECT_EQ (access().findResult(), "no peak");
    EXPECT_FLOAT_EQ (plain ("airCutFreq"), 10000.0f) << "left where it was";
}
