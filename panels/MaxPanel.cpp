/*
 * Builds and drives the MAX page. The constructor binds two switches and ten knobs (five main,
 * five band trims) and sets up two radio pairs whose clicks write maxMode and maxMbMode. It also
 * builds readMeters, which reads the maximizer's meters on each call. resized stores the meter,
 * trim title and trim bar areas for paint; paint reads the enable switch and the meters every time
 * and turns them into cells and bar fills through readoutCell and trimFill. A 33 ms timer re-shows
 * the mode parameters and, while the page is showing, repaints only those areas.
 */
#include "panels/MaxPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/ResonancePanelStyle.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>

namespace
{
// Entry k gives mainKnobs[k] its caption, parameter ID and tooltip, so this order is the on-screen
// order of the main row.
const ResonancePanelStyle::KnobText mainKnobTexts[] = {
    { "TARGET", "maxTarget",
      "Loudness the output is driven to (integrated-style, LUFS). -9 = loud, -11 = modern pop, -14 = streaming" },
    { "CEILING", "maxCeiling", "Highest peak allowed at the output. -1 is safe for MP3/AAC conversion" },
    { "MAX DRIVE", "maxMaxDrive", "The most the auto drive may add. Stops quiet material being blown up" },
    { "MULTIBAND", "maxMultiband",
      "How much the 5-band stage trims each band's peaks before the final limiter (0 = off, only the limiter)" },
    { "DIRT", "maxDirt",
      "DIRT: a soft clipper after the limiter (punch with a little distortion, odd harmonics). OFF at the left end, "
      "then its threshold 0 .. -12 dB - lower = dirtier. AUTO DRIVE makes up the level it takes" },
};

const char* const bandCaptions[] = { "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };
// Indexed by band 0..4; band b's knob binds to "maxBand" followed by b, so maxBand0 is LOW.
const char* const bandRanges[] = { "below 120 Hz", "120-500 Hz", "500 Hz-2 kHz", "2-7 kHz", "above 7 kHz" };

// The order follows the buttons, whose index is the plain value written on a click: PUNCH writes 0
// and CLEAN writes 1.
const char* const modeTooltips[] = {
    "PUNCH: the limiter matched to your reference renders - clean on held notes, a little grit on the bass of kicks "
    "(that's the punch)",
    "CLEAN: transparent true-peak brickwall (1.5 ms lookahead)",
};
const char* const bandModeTooltips[] = {
    "SMOOTH: each band's peaks trimmed by a gentle 4:1 soft-knee compressor",
    "PUNCH: the PUNCH limiter's algorithm per band - the full one (with its grit) on LOW and LO-MID, only its smooth "
    "slow part on MID, HI-MID and HIGH",
};

// Two distinct group IDs keep each pair exclusive within itself without one pair's click releasing
// the other's.
constexpr int modeGroup = 4801, bandModeGroup = 4802;
const juce::Colour maxAmber (255, 154, 46);

juce::Colour modeOnColour() { return PanelControls::colour (0.85, 0.35, 0.15, 0.95); }

// Five knobs in centred columns over an area: caption on top, knob below.
void layoutKnobRow (std::array<LabelledKnob, 5>& knobs, int x, int y, int w, int h)
{
    const int cw = w / 5;
    const int lh = juce::jmin (h, 14);
    for (int k = 0; k < 5; ++k)
    {
        // Leftover pixels from w / 5 are split to centre the row: w 503 gives columns of 100
        // starting 1 px in.
        const int xk = x + (w - 5 * cw) / 2 + k * cw;
        knobs[(size_t) k].label.setBounds (xk, y, cw, lh);
        // The slider is inset 8 px on each side and sits 2 px under the caption, and its size is
        // clamped so small areas give 0 rather than negative sizes.
        knobs[(size_t) k].slider.setBounds (xk + 8, y + lh + 2, juce::jmax (0, cw - 16), juce::jmax (0, h - lh - 4));
    }
}

} // namespace

MaxPanel::MaxPanel (PlenwickAudioProcessor& p)
    : processor (&p)
    , readMeters (
          [this]
          {
              // The lambda captures this and asks the processor on each call, so each paint sees
              // the maximizer's latest meters.
              Readings r;
              r.driveDb = processor->getMaximizer().getMeterDriveDb();
              r.limitDb = processor->getMaximizer().getMeterLimitDb();
              r.lufs = processor->getMaximizer().getMeterLufs();
              r.peakDbtp = processor->getMaximizer().getMeterPeakDbtp();
              for (int b = 0; b < numBands; ++b)
                  r.bandTrimDb[(size_t) b] = processor->getMaximizer().getMeterBandTrimDb (b);
              return r;
          })
{
    using namespace PanelControls;
    setUpSwitch (enableButton, "ENABLE", switchOnColour(),
                 "Switches the maximizer on/off. It is always the very last stage (after AUTO GAIN, TILT and VOLUME)");
    addAndMakeVisible (enableButton);
    enableAttachment = ParameterBindings::bind (p.apvts, "maxEnabled", enableButton);

    setUpSwitch (matchButton, "MATCH A/B", colour (0.85, 0.55, 0.1, 0.9),
                 "Listen-only: turns the output back down to the input's loudness, so you judge the sound, not the "
                 "level. Switch OFF before rendering!");
    addAndMakeVisible (matchButton);
    matchAttachment = ParameterBindings::bind (p.apvts, "maxMatch", matchButton);

    // Text boxes are 70 x 15 and captions are 9 pt at 70% white, shared by both knob rows.
    const KnobStyle style{ 70, 15, 9.0f, white (0.7) };
    for (size_t k = 0; k < mainKnobs.size(); ++k)
        addKnob (*this, p.apvts, mainKnobs[k], style, mainKnobTexts[k].caption, mainKnobTexts[k].parameterID,
                 mainKnobTexts[k].tooltip);
    for (size_t b = 0; b < trimKnobs.size(); ++b)
        addKnob (*this, p.apvts, trimKnobs[b], style, bandCaptions[b], "maxBand" + juce::String (b),
                 "How hard this band's peaks are trimmed (" + juce::String (bandRanges[b]) + "). Scaled by MULTIBAND");

    // A click on a mode button writes the parameter; the tick shows it.
    const char* const modeTexts[] = { "PUNCH", "CLEAN" };
    const char* const bandModeTexts[] = { "SMOOTH", "PUNCH" };
    for (int i = 0; i < 2; ++i)
    {
        auto& mode = modeButtons[(size_t) i];
        setUpSwitch (mode, modeTexts[i], modeOnColour(), modeTooltips[i]);
        mode.setRadioGroupId (modeGroup, juce::dontSendNotification);
        addAndMakeVisible (mode);
    }
    for (int i = 0; i < 2; ++i)
    {
        auto& mode = bandModeButtons[(size_t) i];
        setUpSwitch (mode, bandModeTexts[i], modeOnColour(), bandModeTooltips[i]);
        mode.setRadioGroupId (bandModeGroup, juce::dontSendNotification);
        addAndMakeVisible (mode);
    }
    // Written without a change gesture: hosts that record only inside gestures miss these clicks.
    modeBinding = ParameterBindings::bindRadioGroup (
        p.apvts, "maxMode", { &modeButtons[0], &modeButtons[1] },
        [&p] (int i)
        { ParameterBindings::writePlain (p.apvts, "maxMode", (float) i, ParameterBindings::Gesture::none); });
    bandModeBinding = ParameterBindings::bindRadioGroup (
        p.apvts, "maxMbMode", { &bandModeButtons[0], &bandModeButtons[1] },
        [&p] (int i)
        { ParameterBindings::writePlain (p.apvts, "maxMbMode", (float) i, ParameterBindings::Gesture::none); });
    // The buttons show the stored modes immediately instead of waiting up to 33 ms for the first
    // tick.
    syncModeButtons();

    startTimer (33);
}

// Members are destroyed after this body and the Timer base after them, so stopping here keeps a
// tick from running against torn-down bindings.
MaxPanel::~MaxPanel() { stopTimer(); }

void MaxPanel::syncModeButtons()
{
    // Each group re-reads its parameter and ticks the matching button, so host automation replaces
    // a user's earlier click.
    modeBinding->showValue();
    bandModeBinding->showValue();
}

// Index 0 gives DRIVE with fraction drive / 18 (9 dB fills half). Index 1 gives LIMIT with -limit
// / 12 (-6 dB fills half). Index 2 gives LUFS and any other index gives PEAK, both with (x + 30) /
// 30 (-15 fills half). Fractions are not clamped here.
MaxPanel::Cell MaxPanel::readoutCell (int index, bool on, const Readings& readings)
{
    // A meter that is not a number reads as the cell's resting value: no bar, its floor text.
    const auto finiteOr = [] (float value, float rest) { return std::isfinite (value) ? value : rest; };
    const auto dbOrInf = [] (float value, const char* unit)
    { return value < -69.0f ? juce::String ("-inf") : juce::String (value, 1) + unit; };

    Cell cell;
    switch (index)
    {
        case 0:
        {
            const float drive = finiteOr (readings.driveDb, 0.0f);
            // A reading of 3 shows "+3.0 dB"; negative drive keeps its own minus sign.
            cell = { "DRIVE", (drive >= 0.0f ? "+" : "") + juce::String (drive, 1) + " dB", drive / 18.0f, maxAmber };
            break;
        }
        case 1:
        {
            const float limit = finiteOr (readings.limitDb, 0.0f);
            cell = { "LIMIT", juce::String (limit, 1) + " dB", -limit / 12.0f, juce::Colour (255, 77, 77) };
            break;
        }
        case 2:
        {
            const float lufs = finiteOr (readings.lufs, -70.0f);
            cell = { "LUFS", dbOrInf (lufs, ""), (lufs + 30.0f) / 30.0f, juce::Colour (74, 168, 255) };
            break;
        }
        default:
        {
            const float peak = finiteOr (readings.peakDbtp, -70.0f);
            cell = { "PEAK", dbOrInf (peak, " dBTP"), (peak + 30.0f) / 30.0f, juce::Colour (61, 220, 132) };
            break;
        }
    }
    // With the maximizer off every cell keeps its name but shows "-" and no bar.
    if (!on)
    {
        cell.text = "-";
        cell.fraction = 0.0f;
    }
    return cell;
}

float MaxPanel::trimFill (bool on, float trimDb)
{
    // With the maximizer off, or with a reading that is not a number, the fill is 0. Otherwise -6
    // dB gives 0.5, and positive trim clamps to 0.
    return on && std::isfinite (trimDb) ? juce::jlimit (0.0f, 1.0f, -trimDb / 12.0f) : 0.0f;
}

void MaxPanel::resized()
{
    const int W = juce::jmax (0, getWidth());
    const int H = juce::jmax (0, getHeight());

    // Top row: ENABLE and MATCH A/B from the left, CLEAN and PUNCH from the right.
    const int r0 = juce::jmin (H, 28);
    const int y = (r0 - 22) / 2;
    const int first = juce::jmin (W, 80);
    enableButton.setBounds ((first - 76) / 2, y, 76, 22);
    const int m = juce::jmin (W - first, 84);
    matchButton.setBounds (first + (m - 80) / 2, y, 80, 22);
    const int rest = W - first - m;
    const int c1 = juce::jmin (rest, 64);
    modeButtons[1].setBounds (W - c1 + (c1 - 60) / 2, y, 60, 22);
    const int c2 = juce::jmin (rest - c1, 64);
    // With W 600 the first 80 px hold ENABLE and the next 84 hold MATCH A/B. CLEAN is centred in
    // the last 64 px at x 538 and PUNCH in the 64 before it at x 474; each slot shrinks to what is
    // left on narrow widths.
    modeButtons[0].setBounds (W - c1 - c2 + (c2 - 60) / 2, y, 60, 22);

    const int g1 = juce::jmin (H - r0, 4);
    const int r1 = H - r0 - g1;
    const int mh = juce::jmin (r1, 22);
    meterArea = { 0, r0 + g1, W, mh };

    const int g2 = juce::jmin (r1 - mh, 6);
    const int R = r1 - mh - g2;
    const int y3 = r0 + g1 + mh + g2;
    // The main knob row gets half of what remains, up to 118 px: H 400 leaves R 340, so kh is 118
    // and the row starts at y 60.
    const int kh = juce::jmin (R / 2, 118);
    layoutKnobRow (mainKnobs, 0, y3, W, kh);

    const int g3 = juce::jmin (R - kh, 4);
    const int y4 = y3 + kh + g3;
    const int R4 = R - kh - g3;
    const int th = juce::jmin (R4, 20);
    trimTitleArea = { 0, y4, W, th };

    const int by = y4 + (th - 18) / 2;
    const int o = juce::jmin (W, 64);
    bandModeButtons[1].setBounds (W - o + (o - 60) / 2, by, 60, 18);
    const int p = juce::jmin (W - o, 66);
    // The band mode pair sits at the right of the trim title row, PUNCH in the last 64 px and
    // SMOOTH in the 66 before; paint stops the title text 132 px short of the right edge for them.
    bandModeButtons[0].setBounds (W - o - p + (p - 62) / 2, by, 62, 18);

    // Each bar a narrow column centred in its fifth of the width.
    const int B = R4 - th;
    const int bh = juce::jmin (B, 30);
    for (int b = 0; b < numBands; ++b)
        trimBarAreas[(size_t) b] = { b * (W / 5) + W / 10 - 8, y4 + th + 2, juce::jmax (0, W / 5 - 2 * (W / 10) + 16),
                                     juce::jmax (0, bh - 4) };

    // The trim knobs take everything under the bars.
    layoutKnobRow (trimKnobs, 0, y4 + th + bh, W, B - bh);
}

void MaxPanel::paint (juce::Graphics& g)
{
    using PanelControls::white;
    // Both the enable state and the meters are read at each paint, so the drawn cells never lag a
    // stored copy.
    const bool on = ParameterBindings::readPlain (processor->apvts, "maxEnabled") > 0.5f;
    const auto readings = readMeters();

    // Four equal cells across meterArea, each box inset 3 px from its neighbours.
    const int cw = meterArea.getWidth() / 4;
    const float y = (float) meterArea.getY(), h = (float) meterArea.getHeight();
    for (int i = 0; i < 4; ++i)
    {
        const auto cell = readoutCell (i, on, readings);
        const float x = (float) (meterArea.getX() + i * cw);
        const juce::Rectangle<float> box (x + 3.0f, y, (float) juce::jmax (0, cw - 6), h);
        g.setColour (white (0.06));
        g.fillRoundedRectangle (box, 3.0f);
        if (cell.fraction > 0.0f)
        {
            // colourByte (0.45) gives alpha 115, since 114.75 rounds up.
            g.setColour (cell.colour.withAlpha (PanelControls::colourByte (0.45)));
            g.fillRoundedRectangle (box.withWidth (box.getWidth() * juce::jmin (1.0f, cell.fraction)), 3.0f);
        }
        const juce::Rectangle<float> text (x + 8.0f, y, (float) juce::jmax (0, cw - 16), h);
        g.setColour (white (0.5));
        g.setFont (EmbeddedFonts::sans (8.5f));
        g.drawText (cell.name, text, juce::Justification::centredLeft, true);
        g.setColour (white (on ? 0.95 : 0.35));
        g.setFont (EmbeddedFonts::sans (11.0f, true));
        g.drawText (cell.text, text, juce::Justification::centredRight, true);
    }

    for (int b = 0; b < numBands; ++b)
    {
        const auto bar = trimBarAreas[(size_t) b].toFloat();
        g.setColour (white (0.06));
        g.fillRoundedRectangle (bar, 2.0f);
        const float fill = trimFill (on, readings.bandTrimDb[(size_t) b]);
        if (fill > 0.0f)
        {
            g.setColour (maxAmber.withAlpha (PanelControls::colourByte (0.8)));
            // withHeight keeps the top edge, so the fill hangs down from the top of the bar.
            g.fillRoundedRectangle (bar.withHeight (bar.getHeight() * fill), 2.0f);
        }
    }

    g.setColour (white (0.35));
    g.setFont (EmbeddedFonts::sans (8.5f));
    g.drawText ("5-BAND PEAK TRIM  (bars: gain reduction per band, 0..-12 dB)",
                juce::Rectangle<int> (trimTitleArea.getX(), trimTitleArea.getY(),
                                      juce::jmax (0, trimTitleArea.getWidth() - 132), trimTitleArea.getHeight()),
                juce::Justification::centredLeft, true);
}

void MaxPanel::timerCallback()
{
    // The buttons are synced even while the page is hidden, so they are already right when it
    // shows.
    syncModeButtons();
    if (!isShowing())
        return;
    juce::Rectangle<int> area;
    // The first and last bars lie in one row, so their union covers all five bars. Empty parts are
    // skipped, and nothing repaints before a layout has made any part non-empty.
    for (const auto& part : { meterArea, trimTitleArea, trimBarAreas.front(), trimBarAreas.back() })
        if (!part.isEmpty())
            area = area.isEmpty() ? part : area.getUnion (part);
    if (!area.isEmpty())
        repaint (area);
}
