/*
 * Runs the de-exciter one stereo sample at a time. processSample feeds the undelayed mid (and, in
 * mid/side mode, the side) to detect, which updates per-row energy envelopes from their
 * crossovers. Every 16 samples computeGains turns those envelopes into cut targets held in short
 * histories, and every sample glideGains eases the gains toward them. The audio passes through the
 * lookahead lines and then applyBands, which splits mid and side into a low band and two upper
 * bands and scales the upper two. prepare must run first, since it sizes the lines and histories
 * that the per-sample path indexes.
 */
#include "air/AirDeExciter.h"

#include "dsp/Gain.h"
#include "dsp/OnePole.h"
#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Samples between computeGains calls; the histories and the reference coefficients count in these
// steps.
constexpr int gainPeriod = 16;
// Samples between refreshes of the coefficients and crossover designs, and between meter updates.
constexpr int updatePeriod = 128;
// Levels at or below this call for no density, breath or transient cut and hold the expand floor
// still.
constexpr double silentDb = -76.0;
// Lowest gain applyBands gives either upper band, however far the detector gains multiply down.
constexpr double gainFloor = 0.063095734448019325; // 10^-1.2: -24 dB

// tan(pi f / fs) of a design frequency. Far below the usual rates the crossovers would reach
// Nyquist, where the allpasses lose their poles: they are held just below it.
double prewarped (double frequency, double sampleRate) noexcept
{
    // Example: at 44.1 kHz a 15 kHz design stays at 15 kHz, while at 22.05 kHz it is held near
    // 10.8 kHz.
    return std::tan (pi * std::min (frequency, 0.49 * sampleRate) / sampleRate);
}

// The guard keeps silence finite: zero energy with a guard of 1e-12 reads as -120 dB.
double decibelsOfEnergy (double energy, double guard) noexcept { return 10.0 * std::log10 (energy + guard); }

// Follows `target`, with `up` while it lies above and `down` while it lies below.
void follow (double& value, double target, double up, double down) noexcept
{
    // The coefficient is the fraction of the gap closed per call: value 0, target 1 and up 0.1
    // give 0.1.
    value += (target - value) * (target > value ? up : down);
}

// Needs a non-empty history; prepare gives each history at least one entry.
float smallestOf (const std::vector<float>& history) noexcept
{
    return *std::min_element (history.begin(), history.end());
}
} // namespace

// Sets the first-order allpass (c1) and second-order allpass (c2, c3) from the prewarped
// frequency; at fs/4, e = 1 gives c1 = 0, c2 = 0, c3 = 1/3.
void AirCrossover3::design (double frequency, double sampleRate) noexcept
{
    const double e = prewarped (frequency, sampleRate);
    c1 = (e - 1.0) / (e + 1.0);
    c2 = 2.0 * (e * e - 1.0) / (e * e + e + 1.0);
    c3 = (e * e - e + 1.0) / (e * e + e + 1.0);
}

void AirCrossover3::clearState() noexcept { x1 = y1 = sx1 = sx2 = sy1 = sy2 = low = high = 0.0; }

// Example: 240 samples at 48 kHz, 221 at 44.1 kHz (220.5 rounded up).
std::int32_t AirDeExciter::lookaheadFor (double fs) noexcept { return (std::int32_t) std::lround (0.005 * fs); }

void AirDeExciter::prepare (double fs)
{
    sampleRate = fs;
    lookahead = lookaheadFor (fs);
    // At least one slot, so a lookahead of 0 still leaves each line indexable.
    for (auto& line : lines)
        line.assign ((size_t) std::max (1, lookahead), 0.0f);

    attackSeconds = 1.0 / 600.0;

    // ceil(L / 16) + 1 updates: at 48 kHz, 240 samples give 16 entries spanning 256 samples, so a
    // held cut is still there when the delayed audio that caused it comes out.
    historyLength = std::max<std::int32_t> (1, (lookahead + gainPeriod - 1) / gainPeriod + 1);
    for (auto& row : rows)
        for (auto* history : { &row.band1History, &row.band2History, &row.transientHistory, &row.expandHistory })
            history->assign ((size_t) historyLength, 1.0f);

    // The 500 Hz splits are fixed, so only prepare designs them; updateCrossovers leaves them
    // alone.
    crossovers[detectRow0At500].design (500.0, fs);
    crossovers[detectRow1At500].design (500.0, fs);

    // Zeroed designs never match the clamped crossover (at least 1000 Hz), so the call below
    // always designs for the new rate.
    designedCrossover = designedUpper = 0.0;
    midSide = false;
    reset();
    updateCrossovers();
}

void AirDeExciter::setSettings (const AirSettings& s) noexcept
{
    // Rows change meaning between mid-only and mid/side detection, so their envelopes and held
    // gains are cleared rather than carried over.
    if (s.dxMs != midSide)
    {
        midSide = s.dxMs;
        reset();
    }

    const auto unit = [] (double v) { return std::clamp (v, 0.0, 1.0); };
    on = s.dxOn;
    amount = unit (s.dxAmount);
    breath = unit (s.dxBreath);
    density = unit (s.dxDensity);
    // The crossover stays at least 1 kHz, the deepest cut at most 30 dB whatever its sign, and the
    // release (given in milliseconds) at least 30 ms.
    crossover = std::max (1000.0, s.dxXover);
    maxCutDb = std::min (std::abs (s.dxMaxCut), 30.0);
    releaseSeconds = std::max (0.03, s.dxRelease / 1000.0);
    delta = s.dxDelta;
    transient = unit (s.dxTransient);
    sideHf = unit (s.dxSideHf);
    expand = unit (s.dxExpand);
    updateCrossovers();
}

void AirDeExciter::reset() noexcept
{
    for (auto& row : rows)
    {
        row.level = row.band1Env = row.band2Env = 0.0;
        // A low starting reference keeps the breath cut (reference minus level) at zero for the
        // first material instead of cutting it.
        row.referenceDb = -66.0;
        row.band1Gain = row.band2Gain = row.band1Target = row.band2Target = 1.0;
        row.fastTopEnv = row.slowTopEnv = row.fastAboveEnv = row.slowAboveEnv = 0.0;
        row.transientGain = row.transientTarget = 1.0;
        row.expandEnv = 0.0;
        row.expandFloorDb = 0.0;
        row.expandFloorSet = false;
        row.expandElapsed = 0.0;
        row.expandGain = row.expandTarget = 1.0;
        for (auto* history : { &row.band1History, &row.band2History, &row.transientHistory, &row.expandHistory })
            std::fill (history->begin(), history->end(), 1.0f);
        row.historyIndex = 0;
    }

    midTopEnv = sideTopEnv = 0.0;
    sideHfGain = sideHfTarget = 1.0;

    for (auto& x : crossovers)
        x.clearState();
    for (auto& ap : lowAllpasses)
        ap.x1 = ap.y1 = 0.0;

    lookaheadIndex = 0;
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    // The update cycles restart too, so the same input after a reset gives the same output.
    gainCounter = 0;
    updateCounter = 0;

    deExciterMeter.store (0.0f, std::memory_order_relaxed);
}

void AirDeExciter::updateCrossovers() noexcept
{
    // 500 Hz below Nyquist is the highest either crossover may go.
    const double nyquistMargin = sampleRate / 2.0 - 500.0;
    const double a = std::max (1000.0, std::min (crossover, nyquistMargin));
    // Twice the lower crossover, kept between 11 and 15 kHz, at least 1.5 kHz above it and under
    // the margin; at 48 kHz, 4 kHz gives 11 kHz, 6 kHz gives 12 kHz and 9 kHz gives 15 kHz.
    const double upper =
        std::min (nyquistMargin, std::max (a + 1500.0, std::min (15000.0, std::max (11000.0, 2.0 * a))));
    // Called every 128 samples, so unchanged frequencies skip the tan and the redesign.
    if (a == designedCrossover && upper == designedUpper)
        return;
    designedCrossover = a;
    designedUpper = upper;

    for (auto slot : { audioMid, audioSide, detectRow0, detectRow1, detectSide })
        crossovers[(size_t) slot].design (a, sampleRate);
    for (auto slot : { audioMidUpper, audioSideUpper, detectRow0Upper, detectRow1Upper })
        crossovers[(size_t) slot].design (upper, sampleRate);

    // Same coefficient as the upper crossovers' first-order part, which band 1 plus band 2 sum to,
    // so the low band gets the same phase and the three bands recombine as an allpass.
    const double e = prewarped (upper, sampleRate);
    for (auto& ap : lowAllpasses)
        ap.c = (e - 1.0) / (e + 1.0);
}

void AirDeExciter::updateTimeConstants() noexcept
{
    updateCrossovers();

    const double fs = sampleRate;
    // Attack and release have a 1 ms floor; the other times are fixed seconds turned into samples
    // at the current rate.
    k.attack = onePoleStep (std::max (0.001, attackSeconds) * fs);
    k.release = onePoleStep (std::max (0.001, releaseSeconds) * fs);
    k.bandFall = onePoleStep (0.03 * fs);
    k.bandRise = onePoleStep (0.004 * fs);
    k.level = onePoleStep (0.1 * fs);
    k.fastRise = onePoleStep (0.001 * fs);
    k.fastFall = onePoleStep (0.005 * fs);
    k.slow = onePoleStep (0.03 * fs);
    k.transientRise = onePoleStep (0.05 * fs);
    k.stereoTop = onePoleStep (0.05 * fs);
    k.sideHfFall = onePoleStep (0.02 * fs);
    k.sideHfRise = onePoleStep (0.25 * fs);
    k.expandEnv = onePoleStep (0.01 * fs);
    k.expandFall = onePoleStep (0.025 * fs);
    // These act once per 16-sample update (0.4 s rising, 8 s falling); at 48 kHz the rise is 1 -
    // exp(-16 / 19200), about 0.00083.
    k.referenceRise = 1.0 - std::exp (-gainPeriod / (0.4 * fs));
    k.referenceFall = 1.0 - std::exp (-gainPeriod / (8.0 * fs));

    // A stage stays active while its gain is still below 1 after its control went to 0, so the
    // gain glides back instead of freezing where it was.
    constexpr double resting = 0.9999;
    transientActive = transient > 0.0 || rows[0].transientGain < resting || rows[1].transientGain < resting;
    sideHfActive = sideHf > 0.0 || sideHfGain < resting;
    expandActive = expand > 0.0 || rows[0].expandGain < resting || rows[1].expandGain < resting;
    // The side splitter runs for side HF, and for expand outside mid/side mode, where row 0's
    // expand envelope adds the side's top to the mid's.
    sideDetection = sideHfActive || (expandActive && !midSide);
}

void AirDeExciter::detect (int r, double d) noexcept
{
    auto& row = rows[(size_t) r];
    auto& split = crossovers[(size_t) (detectRow0 + r)];
    auto& upperSplit = crossovers[(size_t) (detectRow0Upper + r)];
    auto& at500 = crossovers[(size_t) (detectRow0At500 + r)];

    // h is everything above the crossover, split again into band 1 and band 2; p, from the 500 Hz
    // split, is everything above 500 Hz.
    split.process (d);
    const double h = split.high;
    upperSplit.process (h);
    at500.process (d);
    const double p = at500.high;

    row.level += (p * p - row.level) * k.level;
    follow (row.band1Env, upperSplit.low * upperSplit.low, k.bandRise, k.bandFall);
    follow (row.band2Env, upperSplit.high * upperSplit.high, k.bandRise, k.bandFall);

    // Only the transient detector reads these four envelopes, so they stand still while it is
    // inactive.
    if (transientActive)
    {
        follow (row.fastTopEnv, h * h, k.fastRise, k.fastFall);
        row.slowTopEnv += (h * h - row.slowTopEnv) * k.slow;
        follow (row.fastAboveEnv, p * p, k.fastRise, k.fastFall);
        row.slowAboveEnv += (p * p - row.slowAboveEnv) * k.slow;
    }
}

void AirDeExciter::computeGains (int r) noexcept
{
    auto& row = rows[(size_t) r];
    const double a = decibelsOfEnergy (row.level, 1.0e-12);
    const double c = decibelsOfEnergy (row.band1Env, 1.0e-12);
    const double e = decibelsOfEnergy (row.band2Env, 1.0e-12);

    // Rising in 0.4 s and falling in 8 s, the reference stays high after a loud passage so quieter
    // music reads as quieter; it never drops below -61 dB.
    row.referenceDb += (a - row.referenceDb) * (a > row.referenceDb ? k.referenceRise : k.referenceFall);
    row.referenceDb = std::max (row.referenceDb, -61.0);

    // Density and breath: top-band energy above its natural share of the level, and more cut
    // while the song is quieter than its recent level.
    double cut1 = 0.0, cut2 = 0.0;
    if (on && a > silentDb)
    {
        // Example: reference -20 dB and level -30 dB give quieter = 10; with breath 0.7 that is
        // 3.5 dB on both bands.
        const double quieter = std::min (24.0, std::max (0.0, row.referenceDb - a));
        const double breathCut = 0.5 * quieter * breath;
        // Band 1 counts as dense within 11 dB of the above-500 level, band 2 within 14.5 dB;
        // density 0.5, amount 0.6, no breath and band 1 5 dB below gives 0.8 x 0.5 x 6 x 0.6 =
        // 1.44 dB.
        cut1 = std::min (maxCutDb, (0.8 * density * std::max (0.0, c - a + 11.0) + breathCut) * amount);
        cut2 = std::min (maxCutDb, (0.8 * density * std::max (0.0, e - a + 14.5) + breathCut) * amount);
    }

    const auto index = (size_t) row.historyIndex;
    row.band1History[index] = (float) dbToGainPow (-cut1);
    row.band2History[index] = (float) dbToGainPow (-cut2);
    // The smallest gain of the last historyLength updates, so each cut holds through the lookahead
    // before release starts.
    row.band1Target = std::min (1.0f, smallestOf (row.band1History));
    row.band2Target = std::min (1.0f, smallestOf (row.band2History));

    // Transients: the top band's attack against that of everything above 500 Hz.
    double duck = 0.0;
    if (on && transient > 0.0 && a > silentDb)
    {
        // Each attack is fast over slow envelope in dB; the small constants make silence read as 0
        // dB.
        const double topAttack = 10.0 * std::log10 ((row.fastTopEnv + 1.0e-20) / (row.slowTopEnv + 1.0e-20));
        const double aboveAttack = 10.0 * std::log10 ((row.fastAboveEnv + 1.0e-20) / (row.slowAboveEnv + 1.0e-20));
        // Example: transient 1, top attack 4 dB, broad attack 1 dB gives 2 x (3 - 1) = 4 dB, the
        // ceiling.
        duck = std::min (4.0, 2.0 * transient * std::max (0.0, topAttack - aboveAttack - 1.0));
    }
    row.transientHistory[index] = (float) dbToGainPow (-duck);
    row.transientTarget = std::min (1.0f, smallestOf (row.transientHistory));

    // Expand: the top falls quieter below a slowly following floor of its own level.
    double expandCut = 0.0;
    if (on && expand > 0.0)
    {
        const double w = decibelsOfEnergy (row.expandEnv, 1.0e-20);
        if (w > silentDb)
        {
            if (!row.expandFloorSet)
            {
                row.expandFloorDb = w;
                row.expandFloorSet = true;
            }
            // The floor rises 96 / fs dB per update and falls 0.15 / 0.85 of that: 6 dB/s up and
            // about 1.06 dB/s down at any rate, four times faster for the first 3 s of non-silent
            // input, settling roughly where w lies above it in 15% of updates.
            const double step = (row.expandElapsed < 3.0 ? 4.0 : 1.0) * 96.0 / sampleRate;
            row.expandFloorDb += w > row.expandFloorDb ? step : -0.15 * step / 0.85;
            row.expandElapsed += gainPeriod / sampleRate;
        }
        // Once a floor exists, even a silent update cuts against it, up to 10 dB.
        if (row.expandFloorSet)
            expandCut = std::min (10.0, expand * std::max (0.0, row.expandFloorDb - w));
    }
    row.expandHistory[index] = (float) dbToGainPow (-expandCut);
    // The largest gain, unlike the other stages: the expand cut is only as deep as the shallowest
    // cut in the history.
    row.expandTarget = *std::max_element (row.expandHistory.begin(), row.expandHistory.end());

    row.historyIndex = (row.historyIndex + 1) % historyLength;
}

void AirDeExciter::glideGains (int r) noexcept
{
    auto& row = rows[(size_t) r];
    // Falling gains use the attack coefficient and rising ones the release; transient recovers in
    // 50 ms, and expand falls in 25 ms and rises with the attack.
    follow (row.band1Gain, row.band1Target, k.release, k.attack);
    follow (row.band2Gain, row.band2Target, k.release, k.attack);
    if (transientActive)
        follow (row.transientGain, row.transientTarget, k.transientRise, k.attack);
    if (expandActive)
        follow (row.expandGain, row.expandTarget, k.attack, k.expandFall);
}

double AirDeExciter::applyBands (int part, double x, int r, double extraGain) noexcept
{
    auto& split = crossovers[(size_t) (audioMid + part)];
    auto& upperSplit = crossovers[(size_t) (audioMidUpper + part)];
    split.process (x);
    upperSplit.process (split.high);
    const double band1 = upperSplit.low, band2 = upperSplit.high;
    const double low = lowAllpasses[(size_t) part].process (split.low);

    const auto& row = rows[(size_t) r];
    const double g = row.expandGain * row.transientGain * extraGain;
    // The product of all gains is floored per band at -24 dB.
    const double g1 = std::max (gainFloor, g * row.band1Gain);
    const double g2 = std::max (gainFloor, g * row.band2Gain);
    // Only what the cut removed from the upper bands, low band dropped; g1 = 0.5 gives 0.5 x
    // band1.
    if (delta)
        return (1.0 - g1) * band1 + (1.0 - g2) * band2;
    return g1 * band1 + low + g2 * band2;
}

void AirDeExciter::processSample (float& left, float& right) noexcept
{
    // Refreshes on the first sample of each 128-sample cycle, so right after a reset the first
    // sample already has coefficients.
    if (updateCounter == 0)
        updateTimeConstants();
    if (++updateCounter >= updatePeriod)
        updateCounter = 0;

    const int numRows = midSide ? 2 : 1;
    {
        const double a = left, b = right;
        // Row 0 always detects the mid; the side has its own row only in mid/side mode.
        detect (0, (a + b) / 2.0);
        if (midSide)
            detect (1, (a - b) / 2.0);

        const double h0 = crossovers[detectRow0].high;
        if (sideDetection)
        {
            auto& side = crossovers[detectSide];
            side.process ((a - b) / 2.0);
            midTopEnv += (h0 * h0 - midTopEnv) * k.stereoTop;
            sideTopEnv += (side.high * side.high - sideTopEnv) * k.stereoTop;
        }

        if (expandActive)
        {
            if (!midSide)
            {
                const double sideHigh = crossovers[detectSide].high;
                // Outside mid/side, the single expand envelope follows mid and side top energy
                // together.
                rows[0].expandEnv += (sideHigh * sideHigh + h0 * h0 - rows[0].expandEnv) * k.expandEnv;
            }
            else
            {
                for (int r = 0; r < 2; ++r)
                {
                    const double h = crossovers[(size_t) (detectRow0 + r)].high;
                    rows[(size_t) r].expandEnv += (h * h - rows[(size_t) r].expandEnv) * k.expandEnv;
                }
            }
        }
    }

    if (++gainCounter >= gainPeriod)
    {
        gainCounter = 0;
        for (int r = 0; r < numRows; ++r)
            computeGains (r);

        if (sideHfActive)
        {
            double cut = 0.0;
            // Side top within 9 dB of mid top starts to cut: equal energy gives 9 x sideHf dB,
            // side 6 dB below gives 3 x sideHf dB; no mid top energy means no cut.
            if (on && sideHf > 0.0 && midTopEnv > 1.0e-12)
                cut = std::min (9.0,
                                std::max (0.0, 10.0 * std::log10 ((sideTopEnv + 1.0e-20) / midTopEnv) + 9.0) * sideHf);
            sideHfTarget = dbToGainPow (-cut);
        }
    }

    for (int r = 0; r < numRows; ++r)
        glideGains (r);
    if (sideHfActive)
        follow (sideHfGain, sideHfTarget, k.sideHfRise, k.sideHfFall);

    // From here on the audio is L samples old; the detectors above heard it now.
    if (lookahead > 0)
    {
        const auto index = (size_t) lookaheadIndex;
        // Each swap takes out the sample stored L samples ago and leaves the new one in its slot.
        std::swap (left, lines[0][index]);
        std::swap (right, lines[1][index]);
    }

    const double a = left, b = right;
    const double mid = applyBands (0, (a + b) / 2.0, 0, 1.0);
    // The side uses row 1's gains in mid/side mode and row 0's otherwise, times the side HF gain,
    // which the mid never gets.
    const double side = applyBands (1, (a - b) / 2.0, midSide ? 1 : 0, sideHfGain);
    left = (float) (mid + side);
    right = (float) (mid - side);

    if (lookahead > 0)
        lookaheadIndex = lookaheadIndex + 1 == lookahead ? 0 : lookaheadIndex + 1;

    // Fires once per 128 samples, on the sample that wrapped updateCounter.
    if (updateCounter == 0)
    {
        double reduction = 0.0;
        if (on)
            for (int r = 0; r < numRows; ++r)
            {
                const auto& row = rows[(size_t) r];
                // Only the band gains count toward the meter; the 1e-6 floor caps the reading at
                // 120 dB.
                reduction = std::max (reduction,
                                      -20.0 * std::log10 (std::max (std::min (row.band1Gain, row.band2Gain), 1.0e-6)));
            }
        deExciterMeter.store ((float) reduction, std::memory_order_relaxed);
    }
}
