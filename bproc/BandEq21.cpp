/*
 * Designs and plays a bank of peaking bands in one of four models, chosen by eqModel.
 * designBandEqSection turns a model, frequency, gain and Q into one biquad; master and passive
 * first reshape gain and Q through breakpoint tables. BandEq21 keeps current and target gains and
 * Qs. Setters store targets; before audio runs they jump at once, and while audio runs
 * processGliding moves toward them in short pieces, redesigning on each step. processDesigned
 * plays one of three paths: rich (a per-sample double cascade with optional saturation), master
 * with nonlinearity (cubic shaping and a high-frequency shelf around the plain sections), or the
 * packed plain sections.
 */
#include "bproc/BandEq21.h"

#include "dsp/Gain.h"

namespace
{
struct Point
{
    double x, y;
};

struct Segment
{
    size_t upper; // index of the point that ends the segment
    double t;     // 0..1 along it
};

// The segment of x in the table, held flat beyond both ends. Searched from the lowest segment
// upward, so a value on a breakpoint uses the segment that ends there. logX interpolates in ln x.
template <size_t n>
Segment findSegment (const Point (&points)[n], double x, bool logX = false) noexcept
{
    // At or below the first breakpoint the result is segment 1 with t = 0, which yields the first
    // point's y.
    if (x <= points[0].x)
        return { 1, 0.0 };

    for (size_t i = 1; i < n; ++i)
    {
        if (x <= points[i].x)
        {
            // With logX, t is ln(x/x0)/ln(x1/x0). For example, 1000 Hz between 715 and 1299 gives
            // about 0.336/0.597 = 0.56.
            const double t = logX ? std::log (x / points[i - 1].x) / std::log (points[i].x / points[i - 1].x)
                                  : (x - points[i - 1].x) / (points[i].x - points[i - 1].x);
            return { i, t };
        }
    }
    // Above the last breakpoint, t = 1 on the last segment, which yields the last point's y.
    return { n - 1, 1.0 };
}

template <size_t n>
double interpolate (const Point (&points)[n], double x) noexcept
{
    const auto s = findSegment (points, x);
    // Linear in y. For example, boostGain at 16 dB lies halfway between (12, 1.0) and (20, 0.91),
    // giving 0.955.
    return points[s.upper - 1].y + s.t * (points[s.upper].y - points[s.upper - 1].y);
}

// Interpolates ln y (and ln x when asked), so the law is straight on a log scale.
template <size_t n>
double interpolateLog (const Point (&points)[n], double x, bool logX) noexcept
{
    const auto s = findSegment (points, x, logX);
    // Geometric: y0 * (y1/y0)^t. Flat stretches with y0 == y1 stay exactly constant.
    return points[s.upper - 1].y * std::pow (points[s.upper].y / points[s.upper - 1].y, s.t);
}

// Log-log interpolation over the MASTER Q points; the end segments extend beyond them.
double masterQLaw (const double (&values)[6], double q) noexcept
{
    static constexpr double qs[] = { 0.1, 0.3, 0.6, 1.25, 2.1, 5.7 };
    // The search stops at upper 5, so q above 5.7 extrapolates along the last segment and q below
    // 0.1 along the first, with t below 0. q must be positive for the logarithms.
    size_t upper = 1;
    while (upper < 5 && qs[upper] < q)
        ++upper;

    // For example, q = 0.6 stops at upper 2 with t = ln(2)/ln(2) = 1, which gives values[2] (0.377
    // in t1).
    const double t = std::log (q / qs[upper - 1]) / std::log (qs[upper] / qs[upper - 1]);
    return std::exp (std::log (values[upper - 1]) + t * std::log (values[upper] / values[upper - 1]));
}

BiquadCoeffs masterSection (double fs, double f, double gDb, double q)
{
    static constexpr double t1[] = { 0.189, 0.274, 0.377, 0.524, 0.695, 0.934 };
    static constexpr double t2[] = { 0.2335, 0.35, 0.49, 0.682, 0.913, 1.26 };
    static constexpr Point boostGain[] = { { 0.0, 1.0 }, { 12.0, 1.0 }, { 20.0, 0.91 }, { 30.0, 0.85 } };
    static constexpr Point boostQ[] = { { 0.0, 0.82 }, { 3.0, 0.859 },  { 6.0, 0.953 },
                                        { 12.0, 1.0 }, { 20.0, 1.067 }, { 30.0, 1.1 } };
    static constexpr Point cutQ[] = { { 0.0, 0.82 }, { 6.0, 1.076 }, { 13.0, 1.079 }, { 30.0, 1.08 } };

    // A gain of exactly 0 never reaches this function, because designBandEqSection returns before
    // designing.
    const bool boost = gDb > 0.0;
    const double gainFactor = boost ? interpolate (boostGain, gDb) : 1.04;
    // cutQ is indexed by the cut depth as a positive number.
    const double qFactor = boost ? interpolate (boostQ, gDb) : interpolate (cutQ, -gDb);

    // The t1 law shrinks the requested gain, and the cap stops extrapolated values above 1 from
    // enlarging it. For example, q = 0.6 and +6 dB gives 6 * 0.377 * 1.0 = 2.26 dB.
    const double gain = gDb * std::min (masterQLaw (t1, q), 1.0) * gainFactor;
    // For example, q = 0.6 and +6 dB gives 0.49 * 0.953 * 1.414 ≈ 0.660.
    const double shapedQ = masterQLaw (t2, q) * qFactor * std::sqrt (2.0);
    return designMatchedBiquad (MatchedShape::peak, f, gain, shapedQ, fs);
}

// PASSIVE: the bandwidth in Hz of an inductor-style section, from the band frequency and gain.
double passiveBandwidth (double f, double gDb) noexcept
{
    if (gDb > 0.0)
    {
        static constexpr Point pivot[] = { { 0.0, 2480.0 },
                                           { 3.75, 2480.0 },
                                           { 6.76, 2458.0 },
                                           { 10.49, 2148.0 },
                                           { 20.0, 1360.0 } };
        static constexpr Point high[] = { { 0.0, 21000.0 },
                                          { 2.84, 21000.0 },
                                          { 6.1, 17660.0 },
                                          { 14.2, 9980.0 },
                                          { 20.0, 4480.0 } };
        static constexpr Point reference[] = { { 495.0, 801.0 },
                                               { 715.0, 2457.0 },
                                               { 1299.0, 2455.0 },
                                               { 1895.0, 2458.0 },
                                               { 4972.0, 2443.0 } };

        // Below 495 Hz the reference is proportional to f; above 4972 Hz it holds.
        const double fRef = f <= 495.0 ? f * 801.0 / 495.0 : interpolateLog (reference, f, true);
        // r blends the two laws in the log domain: it is 0 up to 3500 Hz, where only the scaled
        // pivot law counts, and 1 from 7000 Hz, where only the high table counts.
        const double r = std::clamp (std::log2 (f / 3500.0), 0.0, 1.0);
        // At 1895 Hz fRef is exactly 2458, so the bandwidth is the pivot value itself. For
        // example, +6.76 dB gives 2458 Hz.
        return std::exp (r * std::log (interpolate (high, gDb))
                         + (1.0 - r) * std::log (interpolate (pivot, gDb) * fRef / 2458.0));
    }

    static constexpr Point cut[] = { { 0.0, 6800.0 },
                                     { 3.15, 6800.0 },
                                     { 6.41, 4185.0 },
                                     { 11.69, 2430.0 },
                                     { 22.0, 1040.0 } };
    // For cuts the bandwidth depends only on the depth, clamped to 0..22 dB. For example, -3 dB
    // falls on the flat start and gives 6800 Hz.
    return interpolateLog (cut, std::clamp (-gDb, 0.0, 22.0), false);
}

BiquadCoeffs passiveSection (double fs, double f, double gDb, double q)
{
    // Q is f over bandwidth, floored at 0.25, and scaled so that q = 1.2 is neutral. For example,
    // 1895 Hz at +6.76 dB with q 1.2 gives 0.771 * 1 * 1.414 ≈ 1.09.
    const double shapedQ = std::max (0.25, f / passiveBandwidth (f, gDb)) * (q / 1.2) * std::sqrt (2.0);
    return designMatchedBiquad (MatchedShape::peak, f, gDb, shapedQ, fs);
}
} // namespace

BiquadCoeffs designBandEqSection (BandEqModel model, double sampleRate, float frequencyHz, float gainDb, float q)
{
    const double f = bandbank::designFrequency (frequencyHz, sampleRate);
    // Works back from linear gain. A gain of 0 or below is treated as -60 dB, so the dB laws never
    // see minus infinity.
    const double g = bandbank::gainFromDb (gainDb);
    const double gDb = g > 0.0 ? gainToDb (g) : -60.0;

    switch (model)
    {
        // The clean model takes the linear gain directly and has no unity shortcut.
        case BandEqModel::clean: return matchedPeakCoeffs (sampleRate, f, q, g);
        // At unity gain, master and passive return a default-constructed section instead of
        // running their tables.
        case BandEqModel::master: return g == 1.0 ? BiquadCoeffs{} : masterSection (sampleRate, f, gDb, q);
        // The rich model is designed at 0 dB for unity, so its float section matches
        // designRichBand's section at 0 dB.
        case BandEqModel::rich: return makeProportionalQPeak (sampleRate, f, q, g == 1.0 ? 0.0 : gDb);
        case BandEqModel::passive: return g == 1.0 ? BiquadCoeffs{} : passiveSection (sampleRate, f, gDb, q);
    }
    // This is reached only for an eqModel value outside the four enumerators.
    return {};
}

BandEq21::BandEq21()
    : bandCoefficients (bandbank::makeCoefficientRow())
{
    // Current and target Qs start equal, so no glide is pending at construction.
    qs.fill (bandbank::defaultQ);
    targetQs = qs;
    frequencies = bandGridFrequencies();
}

void BandEq21::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    // States, HF correction and rich states are all sized to this channel count.
    const auto channels = (size_t) bandbank::channelCount (spec);

    filterStates.assign (channels, {});

    // This depends on sampleRate, so it must follow the rate check.
    computeHfCorrection();
    hfStates.assign (channels, 0.0f);
    richStates.assign (channels, {});

    gains.fill (0.0f);
    noteGains();
    qs.fill (bandbank::defaultQ);
    // Targets are reset along with the current values, so gains or Qs set before prepare are
    // discarded.
    targetGains = gains;
    targetQs = qs;
    audioRunning = gliding = false;

    // Steps of about a third of a millisecond, gliding with a 4 ms time constant: a step
    // changes a band by a few dB at most, which the sections follow without ringing.
    glideStepSamples = std::max (8, (int) std::lround (sampleRate / 3000.0));
    glideStep = 1.0 - std::exp (-(double) glideStepSamples / (0.004 * sampleRate));
    glideCountdown = 0;

    // Frequencies must be in place before redesignAllBands reads them.
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    updateNonlinearity();
    redesignAllBands();
}

void BandEq21::reset() noexcept
{
    std::fill (filterStates.begin(), filterStates.end(), bandshape::StateRow{});
    std::fill (hfStates.begin(), hfStates.end(), 0.0f);
    clearBandStates();
    // This does nothing unless a glide is pending. Leaving audioRunning false makes later setters
    // jump until audio runs again.
    jumpToTargets();
    audioRunning = false;
}

void BandEq21::setNonlinearityEnabled (bool shouldBeEnabled) noexcept
{
    // Skipping an unchanged value avoids a full redesign. The flag decides the rich saturation and
    // the master path.
    if (shouldBeEnabled == nonlinearityEnabled)
        return;

    nonlinearityEnabled = shouldBeEnabled;
    redesignAllBands();
}

void BandEq21::setGains (const bandbank::Values& gainsDb) noexcept
{
    // Gains pass through unchanged, whereas Qs are clamped. Any changed band marks a glide.
    bandbank::storeChanged (
        targetGains, gainsDb, [] (float g) { return g; }, [this] (int) { gliding = true; });
    // Before any audio, or after reset, nothing can click, so the new values apply at once.
    if (!audioRunning)
        jumpToTargets();
}

void BandEq21::setQs (const bandbank::Values& bandQs) noexcept
{
    bandbank::storeChanged (targetQs, bandQs, bandbank::clampQ, [this] (int) { gliding = true; });
    if (!audioRunning)
        jumpToTargets();
}

void BandEq21::jumpToTargets() noexcept
{
    if (!gliding)
        return;

    for (size_t b = 0; b < gains.size(); ++b)
    {
        // Only bands that actually differ are redesigned.
        if (!approximatelyEqualValues (gains[b], targetGains[b]) || !approximatelyEqualValues (qs[b], targetQs[b]))
        {
            gains[b] = targetGains[b];
            qs[b] = targetQs[b];
            updateBandEqBand ((int) b);
        }
    }
    noteGains();
    updateNonlinearity();
    gliding = false;
}

void BandEq21::stepGlide() noexcept
{
    bool moving = false;
    for (size_t b = 0; b < gains.size(); ++b)
    {
        const float gain = gains[b], target = targetGains[b];
        const float q = qs[b], targetQ = targetQs[b];
        // Bands already at target cost nothing.
        if (approximatelyEqualValues (gain, target) && approximatelyEqualValues (q, targetQ))
            continue;

        // A silenced band (-100 dB and below) or an absurd gain has no dB scale to glide on.
        const bool jump = std::abs (target - gain) < 0.01f || gain <= -100.0f || target <= -100.0f
                          || std::abs (target) > 100.0f || std::abs (gain) > 100.0f;
        // One-pole step in dB. For example, 0 dB toward +6 dB moves 0.08 * 6 = 0.48 dB per step.
        gains[b] = jump ? target : (float) (gain + glideStep * (target - gain));
        const double qRatio = (double) targetQ / (double) q;
        // Q moves by a constant ratio per step. For example, 1 toward 4 multiplies by 4^0.08 ≈
        // 1.117.
        qs[b] = std::abs (qRatio - 1.0) < 0.001 ? targetQ : (float) (q * std::pow (qRatio, glideStep));
        updateBandEqBand ((int) b);
        // The glide continues until every band equals its target exactly. The snaps just above
        // guarantee that it ends.
        moving = moving || gains[b] != target || qs[b] != targetQ;
    }
    noteGains();
    updateNonlinearity();
    gliding = moving;
}

void BandEq21::noteGains() noexcept
{
    // Records whether every current gain is exactly 0.
    allGainsZero = std::all_of (gains.begin(), gains.end(), [] (float g) { return g == 0.0f; });
}

void BandEq21::setFrequencies (const bandbank::Values& frequenciesHz) noexcept
{
    // A redesign happens only when some frequency changed.
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        redesignAllBands();
}

void BandEq21::setEqModel (int model) noexcept
{
    // Four models, so any int outside 0..3 is pulled to the nearest end.
    model = std::clamp (model, 0, 3);
    if (model == eqModel)
        return;

    eqModel = model;
    // State from the previous model's nonlinear paths is dropped so the new model starts clean.
    std::fill (hfStates.begin(), hfStates.end(), 0.0f);
    clearBandStates();
    redesignAllBands();
    updateNonlinearity();
}

void BandEq21::redesignAllBands() noexcept
{
    for (int b = 0; b < bandbank::numBands; ++b)
        updateBandEqBand (b);
}

void BandEq21::updateBandEqBand (int band) noexcept
{
    // An out-of-range band is ignored.
    if (band < 0 || band >= bandbank::numBands)
        return;

    const auto b = (size_t) band;
    const auto section = designBandEqSection ((BandEqModel) eqModel, sampleRate, frequencies[b], gains[b], qs[b]);
    assignFilterCoefficients (*bandCoefficients[b], section);

    // The rich path plays its own double section, so it needs designing too.
    if ((BandEqModel) eqModel == BandEqModel::rich)
        designRichBand (band, bandbank::designFrequency (frequencies[b], sampleRate));
}

void BandEq21::designRichBand (int band, double frequencyHz) noexcept
{
    auto& rich = richBands[(size_t) band];
    const float gainDb = gains[(size_t) band];
    const float q = qs[(size_t) band];

    // The double section follows the requested gain itself; a silenced band (at or below
    // -100 dB) uses the same -60 dB as the float filters rather than an unbounded cut.
    const double sectionDb = gainDb > -100.0f ? (double) gainDb : -60.0;
    const auto c = makeProportionalQPeak (sampleRate, frequencyHz, q, sectionDb);
    // Clearing first drops any saturation fields left from an earlier boosted design.
    rich = {};
    rich.b0 = c.b0;
    rich.b1 = c.b1;
    rich.b2 = c.b2;
    rich.a1 = c.a1;
    rich.a2 = c.a2;
    // A band at exactly 0 dB is skipped entirely while processing.
    rich.active = gainDb != 0.0f;

    // Saturation applies only to boosts above 0.05 dB. This keeps G - 1 well away from 0 in the
    // divisions below.
    if (nonlinearityEnabled && gainDb > 0.05f)
    {
        // The shaper works on the band's added part u, where H = 1 + (G - 1) U. The section's
        // design stops at +200 dB, and so does G, so an absurd request stays finite.
        const double g = dbToGainPow (std::min ((double) gainDb, 200.0));
        const double qc = std::clamp (0.958 * q, 0.25, 4.0);
        rich.saturating = true;
        rich.gainMinusOne = g - 1.0;
        rich.c2 = 0.00154 * std::pow (2.0 * qc, -0.25);
        rich.c3 = -0.0267 * std::pow (2.0 * qc, -0.487);
        // From H = 1 + (G - 1) U with a0 = 1, U's numerator is (b - a)/(G - 1), with a0 = 1
        // supplying the 1 in d0.
        rich.d0 = (rich.b0 - 1.0) / rich.gainMinusOne;
        rich.d1 = (rich.b1 - rich.a1) / rich.gainMinusOne;
        rich.d2 = (rich.b2 - rich.a2) / rich.gainMinusOne;
    }
}

BiquadCoeffs BandEq21::getBandSection (int band) const noexcept
{
    // Out-of-range band indices are clamped to the grid ends.
    return bandbank::sectionOf (*bandCoefficients[(size_t) std::clamp (band, 0, numGridBands - 1)]);
}

void BandEq21::clearBandStates() noexcept
{
    // Only the rich path's states are cleared here.
    for (auto& channel : richStates)
        channel.fill ({});
}

void BandEq21::processBandEq (juce::dsp::AudioBlock<float> block) noexcept
{
    // Block channels beyond the prepared count pass through untouched.
    const size_t channels = std::min (block.getNumChannels(), filterStates.size());
    if (channels == 0 || block.getNumSamples() == 0)
        return;

    // From here on, setters glide instead of jumping.
    audioRunning = true;
    if (gliding)
        processGliding (block, channels);
    else
        processDesigned (block, channels);
}

void BandEq21::processGliding (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const size_t numSamples = block.getNumSamples();
    for (size_t done = 0; done < numSamples;)
    {
        if (!gliding)
        {
            // Once the glide ends mid-block, the rest of the block runs as one piece.
            auto rest = block.getSubBlock (done);
            processDesigned (rest, channels);
            return;
        }
        // glideCountdown carries across blocks, so steps keep a fixed spacing of glideStepSamples.
        // For example, with 5 samples left and 16 per step, a 64-sample block runs as 5, 16, 16,
        // 16, 11, leaving 5.
        if (glideCountdown <= 0)
        {
            stepGlide();
            glideCountdown = glideStepSamples;
        }
        const size_t piece = std::min (numSamples - done, (size_t) glideCountdown);
        auto part = block.getSubBlock (done, piece);
        processDesigned (part, channels);
        glideCountdown -= (int) piece;
        done += piece;
    }
}

void BandEq21::processDesigned (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    // These choices match playsPlainSections.
    if ((BandEqModel) eqModel == BandEqModel::rich)
    {
        processRich (block, channels);
    }
    else if ((BandEqModel) eqModel == BandEqModel::master && nonlinearityEnabled)
    {
        processMasterNonlinear (block, channels);
    }
    else
    {
        processFilters (block, channels);
    }
}

bool BandEq21::playsPlainSections() const noexcept
{
    const auto model = (BandEqModel) eqModel;
    return model != BandEqModel::rich && !(model == BandEqModel::master && nonlinearityEnabled);
}

void BandEq21::packSections (bandshape::LaneSections& sections) const noexcept
{
    bandcascade::packSections (sections, bandcascade::Layout ((size_t) bandbank::numBands),
                               [this] (size_t b) { return bandcascade::sectionOf (*bandCoefficients[b]); });
}

void BandEq21::processBandEqPair (BandEq21& a, float* aSamples, BandEq21& b, float* bSamples,
                                  size_t numSamples) noexcept
{
    // Any path other than plain sections, a missing state, or a glide falls back to separate
    // one-channel calls.
    if (!a.playsPlainSections() || !b.playsPlainSections() || a.filterStates.empty() || b.filterStates.empty()
        || a.gliding || b.gliding)
    {
        float* aChannel[] = { aSamples };
        float* bChannel[] = { bSamples };
        a.processBandEq ({ aChannel, 1, numSamples });
        b.processBandEq ({ bChannel, 1, numSamples });
        return;
    }
    a.audioRunning = b.audioRunning = true;

    const bandcascade::Layout layout ((size_t) bandbank::numBands);
    bandshape::LaneSections aSections, bSections;
    a.packSections (aSections);
    b.packSections (bSections);
    bandshape::LaneStates aStates, bStates;
    const auto stateOf = [] (BandEq21& eq)
    {
        // Only channel 0's states are used, since each side is mono here.
        return [&eq] (size_t band) -> bandshape::SectionState& { return eq.filterStates[0][band]; };
    };
    // States are copied into the packed lanes, run, and copied back in that order, so the next
    // block continues where this one ended.
    bandcascade::loadStates (aStates, layout, stateOf (a));
    bandcascade::loadStates (bStates, layout, stateOf (b));
    bandcascade::processTwo (layout, aSections, aStates, aSamples, bSections, bStates, bSamples, numSamples);
    bandcascade::storeStates (aStates, layout, stateOf (a));
    bandcascade::storeStates (bStates, layout, stateOf (b));
}

void BandEq21::processFilters (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const bandcascade::Layout layout ((size_t) bandbank::numBands);
    bandshape::LaneSections sections;
    // Sections are packed on every call, so they pick up the latest redesign.
    packSections (sections);

    bandcascade::processChannels (layout, sections, block, channels,
                                  [this] (size_t ch, size_t b) -> bandshape::SectionState&
                                  { return filterStates[ch][b]; });
}

void BandEq21::processRich (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        auto& states = richStates[ch];

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Each sample passes through every active band in index order in double precision,
            // then is rounded back to float once.
            double x = data[i];
            for (size_t b = 0; b < (size_t) bandbank::numBands; ++b)
            {
                const auto& band = richBands[b];
                if (!band.active)
                    continue;

                auto& s = states[b];
                if (band.saturating)
                {
                    // The shaping saturates beyond +-3.5 (+11 dBFS): its square, left unbounded,
                    // squares an absurd input again in every band until it overflows.
                    const double u = band.d0 * x + s.z1;
                    const double uc = std::clamp (u, -3.5, 3.5);
                    // A slow running mean of uc². With 0.00065 per sample its time constant is
                    // about 1500 samples.
                    s.ms += (uc * uc - s.ms) * 0.00065;
                    // The square term has its running mean removed, which keeps the even-order
                    // part from adding a steady offset.
                    const double y = x + band.gainMinusOne * (u + band.c2 * (uc * uc - s.ms) + band.c3 * uc * uc * uc);
                    // The states are driven by u, not y, so they realise U alone. The shaping then
                    // acts only on the added part.
                    s.z1 = band.d1 * x - band.a1 * u + s.z2;
                    s.z2 = band.d2 * x - band.a2 * u;
                    x = y;
                }
                else
                {
                    const double y = band.b0 * x + s.z1;
                    s.z1 = band.b1 * x - band.a1 * y + s.z2;
                    s.z2 = band.b2 * x - band.a2 * y;
                    x = y;
                }
            }
            data[i] = (float) x;
        }
    }
}

void BandEq21::processMasterNonlinear (juce::dsp::AudioBlock<float>& block, size_t channels) noexcept
{
    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (size_t i = 0; i < numSamples; ++i)
            data[i] += preCubic * data[i] * data[i] * data[i];
    }

    processFilters (block, channels);

    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        float z = hfStates[ch];
        for (size_t i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            // clipLevel is where x - b x³ turns over, at 1/sqrt(3b). Clamping there keeps the
            // cubic from reversing on large inputs.
            const float xc = std::clamp (x, -clipLevel, clipLevel);
            const float y = x + postCubic * xc * xc * xc;
            // The first-order HF correction from computeHfCorrection.
            const float out = hf.k0 * y + z;
            z = hf.k1 * y - hf.pole * out;
            data[i] = out;
        }
        hfStates[ch] = z;
    }
}

void BandEq21::updateNonlinearity() noexcept
{
    // gmax starts at 0, so only boosts raise b.
    float gmax = 0.0f;
    bool anyGain = false;
    for (auto g : gains)
    {
        gmax = std::max (gmax, g);
        anyGain = anyGain || g != 0.0f;
    }

    float b = 0.00183f;
    if (gmax > 20.0f)
    {
        // Above 20 dB, b rises 0.00309 per 8 dB, capped at 30 dB.
        b = 0.00712f + (std::min (gmax, 30.0f) - 20.0f) * 0.00309f / 8.0f;
    }
    else if (gmax > 0.0f)
    {
        static constexpr float xs[] = { 0.0f, 3.0f, 6.0f, 12.0f, 20.0f };
        static constexpr float ys[] = { 0.00183f, 0.00183f, 0.00204f, 0.00403f, 0.00712f };
        for (int i = 1; i < 5; ++i)
        {
            if (gmax <= xs[i])
            {
                // For example, gmax = 9 lies halfway between 6 and 12, giving b = 0.00204 + 0.5 *
                // 0.00199 ≈ 0.00304.
                const float t = (gmax - xs[i - 1]) / (xs[i] - xs[i - 1]);
                b = ys[i - 1] + (ys[i] - ys[i - 1]) * t;
                break;
            }
        }
    }

    postCubic = -b;
    // With every gain at 0, b is 0.00183, giving preCubic = -0.00122.
    preCubic = anyGain ? -0.00587f : b - 0.00305f;
    // For example, b = 0.00183 gives a clip level of about 13.5.
    clipLevel = 1.0f / std::sqrt (3.0f * b);
}
void BandEq21::computeHfCorrection() noexcept
{
    // A first-order shelf fitted through two points of a 44.3 kHz first-order low-pass, so the
    // top octave follows the analogue response instead of the bilinear cramping.
    const double fs = sampleRate;
    // At 48 kHz the caps give 16000 Hz and 19000 Hz.
    const double f1 = std::min (0.36 * fs, 16000.0);
    const double f2 = std::min (0.43 * fs, 19000.0);
    // Squared magnitude of the analogue low-pass at each point.
    const double t1 = 1.0 / (1.0 + (f1 / 44300.0) * (f1 / 44300.0));
    const double t2 = 1.0 / (1.0 + (f2 / 44300.0) * (f2 / 44300.0));
    const double s1 = std::sin (juce::MathConstants<double>::pi * f1 / fs);
    const double s2 = std::sin (juce::MathConstants<double>::pi * f2 / fs);
    const double phi1 = s1 * s1;
    const double phi2 = s2 * s2;

    // Solves the two fitting equations for alpha and beta.
    const double denom = phi1 * phi2 * (t1 - t2);
    const double alpha = (phi1 * (1.0 - t2) - (1.0 - t1) * phi2) / denom;
    const double beta = (t1 * phi1 * (1.0 - t2) - t2 * phi2 * (1.0 - t1)) / denom;

    double a = 0.0;
    if (std::abs (alpha) > 1.0e-12)
    {
        // a is the root of a² - s a + 1 = 0 that lies inside the unit circle, flipped to its
        // reciprocal if needed.
        const double s = 4.0 / alpha - 2.0;
        a = (s - std::sqrt (std::max (0.0, s * s - 4.0))) / 2.0;
        if (std::abs (a) > 1.0)
            a = 1.0 / a;
    }

    const double v = 1.0 + a;
    const double w = std::sqrt (std::max (0.0, v * v * (1.0 - beta)));
    // k0 + k1 = 1 + a, so (k0 + k1 z⁻¹)/(1 + a z⁻¹) has unity gain at DC.
    hf.k0 = (float) ((v + w) / 2.0);
    hf.k1 = (float) ((v - w) / 2.0);
    hf.pole = (float) a;
}
