/*
 * Runs the spectrum view's analyzer and painting. A 16 ms timer polls the model's scope write
 * position. When it moved and the samples are not silent, analyse windows them, runs the FFT,
 * smooths the bin magnitudes and turns each band's mean dB into a 0-to-1 level. Otherwise, after
 * six quiet ticks, animateIdle lets the bars fall or draws a synthetic wave. holdPeak keeps a held
 * peak per band on both paths, and paint draws the grid, labels, LED segments, band bars and the
 * colour-name overlay from those levels and peaks.
 */
#include "bproc_ui/SpectrumView.h"

#include "bproc_ui/BprocDrawing.h"
#include "dsp/BandGrid.h"

#include <algorithm>
#include <cmath>

namespace BandProcUi
{
namespace
{
// One row per look, in analyzerColour order. mouseUp cycles modulo 6 and analyzerColourScheme
// clamps the index to 0..5, so the table must keep six rows.
const AnalyzerColourScheme schemes[] = {
    { "RED", 0xff660000, 0.45f, 0xffbb0000, 0.70f, 0xffee1a00, 0.87f, 0xffff5500, 0xff160008, 0xffff9900 },
    { "BLUE", 0xff003055, 0.40f, 0xff005faa, 0.68f, 0xff00aaee, 0.87f, 0xff33ddff, 0xff00111e, 0xffaaeeff },
    { "GREEN", 0xff003300, 0.40f, 0xff006600, 0.68f, 0xff00bb44, 0.87f, 0xff77ff33, 0xff001400, 0xffccffaa },
    { "PURPLE", 0xff1a0040, 0.40f, 0xff5500aa, 0.68f, 0xffaa00ee, 0.87f, 0xffdd55ff, 0xff0d0020, 0xffffaaff },
    { "AMBER", 0xff3a1a00, 0.40f, 0xff885500, 0.68f, 0xffffaa00, 0.87f, 0xffffee44, 0xff160800, 0xffffffff },
    { "ICE", 0xff001833, 0.40f, 0xff003d80, 0.68f, 0xff0080ff, 0.87f, 0xff99ccff, 0xff000d1a, 0xffffffff },
};

// Samples at or below this magnitude count as silence in pullScope.
constexpr float silenceFloor = 1.0e-6f;
// Ticks a peak stays put before it falls: with live audio, and in the idle wave.
constexpr int peakHoldTicks = 48;
constexpr int idlePeakHoldTicks = 20;

// A band-edge cursor: a white triangle with a black rim on a clear 20 x 20 image.
juce::MouseCursor makeEdgeCursor (bool pointsRight)
{
    // Created clear, so everything outside the triangle stays transparent.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Path triangle;
    if (pointsRight)
        triangle.addTriangle (8.0f, 4.0f, 16.0f, 10.0f, 8.0f, 16.0f);
    else
        triangle.addTriangle (12.0f, 4.0f, 4.0f, 10.0f, 12.0f, 16.0f);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (triangle);
        g.setColour (juce::Colours::black);
        g.strokePath (triangle, juce::PathStrokeType (1.0f));
    }
    // The hot spot sits at the triangle's tip: (16, 10) when it points right, (4, 10) when it
    // points left.
    return juce::MouseCursor (image, pointsRight ? 16 : 4, 10, 1.0f);
}
} // namespace

juce::Colour AnalyzerColourScheme::litColour (float t) const
{
    // Thresholds are checked in order, so this assumes t1 < t2 < t3. In RED, t 0.5 is past 0.45
    // but below 0.70, so it takes c1.
    return juce::Colour (t < t1 ? c0 : t < t2 ? c1 : t < t3 ? c2 : c3);
}

const AnalyzerColourScheme& analyzerColourScheme (int index) { return schemes[juce::jlimit (0, 5, index)]; }

SpectrumView::SpectrumView (BprocUi::Model* bandModel)
    : model (bandModel)
{
    const auto& grid = bandGridFrequencies();
    for (int i = 0; i < numBands; ++i)
    {
        baseFrequencies[(size_t) i] = grid[(size_t) i];
        // Offset added in flat view: 4.5 dB per octave relative to 1 kHz, so +9 dB at 4 kHz and
        // -4.5 dB at 500 Hz.
        flatOffsets[(size_t) i] = 4.5f * std::log2 (baseFrequencies[(size_t) i] / 1000.0f);
    }
    for (int n = 0; n < fftSize; ++n)
    {
        const double phase = juce::MathConstants<double>::twoPi * n / fftSize;
        // A Blackman window over fftSize samples, computed once so analyse only multiplies.
        window[(size_t) n] = (float) (0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase));
    }
    rightEdgeCursor = makeEdgeCursor (true);
    leftEdgeCursor = makeEdgeCursor (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // About 60 ticks a second, and each tick repaints.
    startTimer (16);
}

SpectrumView::~SpectrumView()
{
    // A component being deleted gets no mouseExit: without this a preview would keep playing
    // unsaved after the window closed.
    if (hoveredBand >= 0 && model != nullptr)
        model->discardBand (hoveredBand);
    stopTimer();
}

std::pair<int, int> SpectrumView::bandBins (int band, double sampleRate) const noexcept
{
    const double nyquist = 0.5 * sampleRate;
    // A non-positive or NaN rate, or a band out of range, gives the empty range {0, -1}. analyse's
    // loop then runs zero times, so the band reads -120 dB.
    if (!(nyquist > 0.0) || band < 0 || band >= numBands)
        return { 0, -1 };
    const double f = baseFrequencies[(size_t) band];
    const double lower = band == 0 ? 20.0 : std::sqrt (f * baseFrequencies[(size_t) band - 1]);
    const double upper = band == numBands - 1 ? 20000.0 : std::sqrt (f * baseFrequencies[(size_t) band + 1]);
    // Edges become bins by their share of Nyquist. At 48 kHz, 20 Hz gives floor(20/24000·1024) = 0
    // and 20 kHz gives ceil(853.3) = 854.
    return { juce::jmax ((int) std::floor (lower / nyquist * numBins), 0),
             juce::jmin ((int) std::ceil (upper / nyquist * numBins), numBins - 1) };
}

int SpectrumView::bandAt (float x) const noexcept
{
    // Columns repeat every pitch + 6 px, so a gap pixel belongs to the band on its left. Negative
    // x clamps to band 0, and x past the last column clamps to the last band.
    const float step = pitch() + 6.0f;
    if (!(step > 0.0f))
        return 0;
    return juce::jlimit (0, numBands - 1, (int) std::floor (x / step));
}

float SpectrumView::qFromHeight (float y) const noexcept
{
    const float areaH = valueAreaHeight();
    const float p = areaH > 0.0f ? juce::jlimit (0.0f, 1.0f, (y - valueAreaTop) / areaH) : 0.0f;
    // Interpolates geometrically from Q 8 at the top of the value area to 0.3 at the bottom, with
    // heights outside clamped to the ends. Halfway gives sqrt(8·0.3) ≈ 1.55.
    return std::pow (8.0f, 1.0f - p) * std::pow (0.3f, p);
}

int SpectrumView::moduleKind() const
{
    // The last kind's key is never compared, so a key matching none of the others, including that
    // one, yields Sat.
    for (int kind = 0; kind < BprocUi::Model::numModuleKinds - 1; ++kind)
        if (moduleKey == BprocUi::Model::moduleKey (kind))
            return kind;
    return (int) BprocKind::Sat;
}

juce::String SpectrumView::percentText (float x)
{
    // Only the magnitude is shown, so -0.25 and 0.25 both read "25%".
    return juce::String (juce::roundToInt (100.0f * std::abs (x))) + "%";
}

juce::String SpectrumView::percentOrOff (float x, bool useMagnitude)
{
    // With useMagnitude false, any negative value reads "off".
    return (useMagnitude ? std::abs (x) : x) < 0.01f ? juce::String ("off") : percentText (x);
}

juce::String SpectrumView::delayText (float ms) const
{
    // With per-band Haas delays, values under 9.95 ms show one decimal (4.26 gives "4.3"). Others
    // round to whole ms, so 9.96 reads "10", not "10.0".
    if (model != nullptr && model->hasFeature (BprocFeature::PerBandHaasDelays) && ms < 9.95f)
        return juce::String (ms, 1);
    return juce::String (juce::roundToInt (ms));
}

juce::String SpectrumView::haasDelaysText (int band, float haasValue) const
{
    float left = 0.0f, right = 0.0f;
    // Per-band delays are used when randomised or when the model has per-band ones. Otherwise the
    // shared L and R delays are used.
    if (BprocUi::Model::read (model->randomizeDelaysGetter) || model->hasPerBandHaasDelays())
    {
        left = model->getHaasDelayL (band);
        right = model->getHaasDelayR (band);
    }
    else
    {
        left = BprocUi::Model::read (model->haasDelayLGetter);
        right = BprocUi::Model::read (model->haasDelayRGetter);
        // A negative amount delays the other side.
        if (haasValue < 0.0f)
            std::swap (left, right);
    }
    // The delays are multiplied by 1000 before delayText, which formats milliseconds: 0.012 gives
    // "L12".
    return "L" + delayText (left * 1000.0f) + " R" + delayText (right * 1000.0f);
}

juce::String SpectrumView::reverbTimeText() const
{
    const int t = juce::roundToInt (1000.0f * BprocUi::Model::read (model->reverbTimeGetter));
    // Under a second it shows whole ms, otherwise seconds with one decimal: 0.85 gives "850ms" and
    // 1.234 gives "1.2s".
    if (t < 1000)
        return juce::String (t) + "ms";
    return juce::String ((float) t / 1000.0f, 1) + "s";
}

//==============================================================================
bool SpectrumView::pullScope()
{
    // Only the first fftSize values are filled. analyse zeroes the second half, which the
    // frequency-only transform uses.
    model->copyScopeSamples (fftData.data(), fftSize);
    bool loud = false;
    for (int n = 0; n < fftSize; ++n)
    {
        auto& sample = fftData[(size_t) n];
        if (!std::isfinite (sample))
            sample = 0.0f; // would poison the smoothed magnitude for good
        loud = loud || std::abs (sample) > silenceFloor;
    }
    return loud;
}

void SpectrumView::timerCallback()
{
    const int position = model->getScopeWritePosition();
    // Fresh needs both a moved write position and non-silent samples. A silent copy counts as idle
    // and leaves lastScopePosition unchanged.
    const bool fresh = position != lastScopePosition && pullScope();
    if (fresh)
    {
        lastScopePosition = position;
        audioSeen = true;
        idleTicks = 0;
        analyse();
    }
    else if (++idleTicks > 6)
    {
        animateIdle();
    }

    if (overlayTicks > 0)
        --overlayTicks;
    repaint();
}

void SpectrumView::analyse()
{
    pullScope();
    for (int n = 0; n < fftSize; ++n)
        fftData[(size_t) n] *= window[(size_t) n];
    // Zeroing the second half keeps the last transform's output out of this one.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int k = 0; k < numBins; ++k)
        smoothedMagnitude[(size_t) k] =
            0.2f * fftData[(size_t) k] / (float) fftSize + 0.8f * smoothedMagnitude[(size_t) k];

    const double sampleRate = model->getSampleRate();
    for (int i = 0; i < numBands; ++i)
    {
        const float f = baseFrequencies[(size_t) i];
        const auto [firstBin, lastBin] = bandBins (i, sampleRate);

        double sum = 0.0;
        int finite = 0;
        for (int k = firstBin; k <= lastBin; ++k)
        {
            // A zero magnitude gives -infinity dB. Such bins are left out of the mean, and a band
            // with none left reads -120 dB.
            const float db = 20.0f * std::log10 (smoothedMagnitude[(size_t) k]);
            if (std::isfinite (db))
            {
                sum += db;
                ++finite;
            }
        }
        const float bandDb = finite > 0 ? (float) (sum / finite) : -120.0f;

        float tilt = 0.0f, weight = 1.0f;
        if (flatView)
            tilt = flatOffsets[(size_t) i];
        else if (f < 300.0f)
            weight = 0.72f + 0.28f * std::log10 (f / 20.0f) / std::log10 (15.0f);

        // Maps -74 dB to 0 and -16 dB to full height, clamped: -45 dB gives 29/58 = 0.5 before the
        // weight.
        const float target = juce::jlimit (0.0f, 1.0f, (tilt + bandDb + 74.0f) / 58.0f) * weight;
        auto& level = levels[(size_t) i];
        // Fast attack, closing 60 % of the gap per frame, and slow release at 8 %.
        level += (target - level) * (target > level ? 0.6f : 0.08f);

        // With live audio a peak holds for 48 ticks, then falls 0.007 per tick, never below 0.05.
        holdPeak (i, peakHoldTicks, 0.007f, 0.05f);
    }
}

void SpectrumView::animateIdle()
{
    ++animTick;
    // Once audio has been seen, silence shrinks each level by 8 % per tick and eases peaks toward
    // 0.05. The synthetic wave only plays before the first audio.
    if (audioSeen)
    {
        for (int i = 0; i < numBands; ++i)
        {
            levels[(size_t) i] *= 0.92f;
            peaks[(size_t) i] += (0.05f - peaks[(size_t) i]) * 0.05f;
        }
        return;
    }

    const float s = 0.1f * (float) animTick;
    for (int i = 0; i < numBands; ++i)
    {
        const float c = juce::MathConstants<float>::pi * (float) i / 20.0f;
        // Three slow sines across the bands around 0.48, so the target stays between 0.19 and
        // 0.77.
        const float target = 0.48f + 0.14f * std::sin (2.1f * c + 0.7f * s) + 0.09f * std::sin (3.8f * c + 0.35f * s)
                             + 0.06f * std::sin (0.9f * c + 1.1f * s);
        auto& level = levels[(size_t) i];
        level += (target - level) * (target > level ? 0.1f : 0.05f);

        holdPeak (i, idlePeakHoldTicks, 0.003f, 0.0f);
    }
}

void SpectrumView::holdPeak (int band, int holdTicks, float fallPerTick, float lowest)
{
    auto& peak = peaks[(size_t) band];
    auto& hold = peakHold[(size_t) band];
    // A level at or above the peak lifts the peak and restarts the hold. Otherwise the hold counts
    // down first, and only at zero does the peak fall, never below lowest.
    if (peak <= levels[(size_t) band])
    {
        peak = levels[(size_t) band];
        hold = holdTicks;
    }
    else if (hold < 1)
        peak = juce::jmax (peak - fallPerTick, lowest);
    else
        --hold;
}

//==============================================================================
void SpectrumView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float p = pitch();

    g.fillAll (juce::Colour (0xff060608));

    g.setColour (juce::Colour (0xff111118));
    // Up to four faint grid lines, 66 px apart from the bottom, stopping at the first that would
    // reach above valueAreaTop.
    for (int i = 1; i <= 4; ++i)
    {
        const float y = h - 66.0f * (float) i;
        if (y < valueAreaTop)
            break;
        g.fillRect (juce::Rectangle<float> (0.0f, y - 0.5f, w, 1.0f));
    }

    g.setFont (makeFont ("Segoe UI", 8.0f, juce::Font::plain, 0.0f));
    for (int b = 0; b < numBands; ++b)
    {
        const float f = model->getValue ((int) BprocKind::BandFrequency, b);
        // A label turns amber once its band's frequency is more than 0.5 Hz from its grid value.
        const bool moved = std::abs (f - baseFrequencies[(size_t) b]) > 0.5f;
        g.setColour (juce::Colour (moved ? 0xffffaa00 : 0xff00cc88));
        // 440 reads "440", 1234 reads "1.2k" and 15600 reads "16k".
        const juce::String text = f < 1000.0f    ? juce::String (juce::roundToInt (f))
                                  : f < 10000.0f ? juce::String (f / 1000.0f, 1) + "k"
                                                 : juce::String (juce::roundToInt (f / 1000.0f)) + "k";
        // A 60 px box centred on the column's filled width of p - 1.
        g.drawText (text, juce::Rectangle<float> (columnX (b) + (p - 1.0f) / 2.0f - 30.0f, 4.0f, 60.0f, 11.0f),
                    juce::Justification::centredTop, false);
    }

    paintSegments (g, w, h, p);
    if (hasValueArea())
        paintBands (g, w, h, valueAreaHeight(), p);

    if (flatView)
    {
        g.setFont (makeFont ("Segoe UI", 8.0f, juce::Font::bold, 0.0f));
        g.setColour (rgba (0, 210, 255, 0.75f));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("FLAT  \xe2\x88\x92"
                                                          "4.5 dB/oct")),
                    juce::Rectangle<float> (w - 206.0f, 21.0f, 200.0f, 11.0f), juce::Justification::topRight, false);
    }
    paintOverlay (g, w, h);
}

void SpectrumView::paintSegments (juce::Graphics& g, float, float h, float p)
{
    if (p - 1.0f <= 0.0f)
        return;
    const auto& scheme = analyzerColourScheme (analyzerColour);
    // fit counts the 11 px rows that fit above a 27 px margin; it caps the peak segment so the
    // marker stays inside the view.
    const int fit = (int) std::floor ((h - 27.0f) / 11.0f);
    for (int b = 0; b < numBands; ++b)
    {
        const int peakSeg = juce::jmin (fit, juce::roundToInt (segmentCount * peaks[(size_t) b]));
        // Levels and peaks are 0..1 across 36 segments. The lit count never passes the peak
        // segment, so the marker sits at or above the bar.
        const int lit = juce::jmin (peakSeg, juce::roundToInt (segmentCount * levels[(size_t) b]));
        for (int j = 0; j < segmentCount; ++j)
        {
            const float y = h - 11.0f * (float) (j + 1);
            // Rows stack upward, 11 px apart, with 9 px segments. The loop stops at the first row
            // wholly above the value area, and a row partly above it is clipped at valueAreaTop.
            if (y + 9.0f < valueAreaTop)
                break;
            if (j < lit)
                g.setColour (scheme.litColour ((float) j / segmentCount));
            else if (j == peakSeg && peaks[(size_t) b] > 0.04f)
                g.setColour (juce::Colour (scheme.peak));
            else
                g.setColour (juce::Colour (scheme.unlit));
            g.fillRect (juce::Rectangle<float> (columnX (b), juce::jmax (y, valueAreaTop), p - 1.0f,
                                                juce::jmin (y + 9.0f - valueAreaTop, 9.0f)));
        }
    }
}

void SpectrumView::paintOverlay (juce::Graphics& g, float w, float h)
{
    if (overlayTicks <= 0)
        return;
    // The overlay fades out over its last 18 ticks and is fully opaque before them.
    const float a = juce::jmin ((float) overlayTicks / 18.0f, 1.0f);
    const auto font = makeFont ("Segoe UI", 13.0f, juce::Font::bold, 0.0f);
    const juce::String name (analyzerColourScheme (analyzerColour).name);
    const float tw = font.getStringWidthFloat (name);
    g.setColour (juce::Colours::black.withAlpha (0.55f * a));
    // The backing pill is sized to the name plus 16 px on each side and centred in the view.
    g.fillRoundedRectangle (juce::Rectangle<float> ((w - (tw + 32.0f)) / 2.0f, (h - 36.0f) / 2.0f, tw + 32.0f, 36.0f),
                            8.0f);
    g.setColour (juce::Colours::white.withAlpha (a));
    g.setFont (font);
    g.drawText (name, getLocalBounds(), juce::Justification::centred, false);
}
} // namespace BandProcUi
