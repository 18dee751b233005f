#include "bproc/VibeSpectralStage.h"

#include "dsp/Gain.h"
#include "dsp/Windows.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr int tableSize = VibeSpectralStage::curveTableSize;
using CurveTable = std::array<float, tableSize>;

// The curves' fixed rows (entry k stands for 10 * 2^(k/24) Hz): every half octave, then the
// side curve's steep top end.
struct CurveRow
{
    int k;
    double midDb, sideDb;
};

constexpr CurveRow curveRows[] = {
    { 0, -0.001, -15.121 },  { 12, -0.001, -15.121 }, { 24, -0.001, -15.121 }, { 36, -0.002, -9.055 },
    { 48, -0.016, -3.731 },  { 60, -0.136, 0.234 },   { 72, -0.523, 2.872 },   { 84, -0.959, 4.617 },
    { 96, -1.325, 5.792 },   { 108, -1.562, 6.458 },  { 120, -1.736, 6.909 },  { 132, -1.862, 7.218 },
    { 144, -1.939, 7.402 },  { 156, -1.955, 7.438 },  { 168, -1.905, 7.32 },   { 180, -1.782, 7.023 },
    { 192, -1.554, 6.436 },  { 204, -1.179, 5.345 },  { 216, -0.705, 3.66 },   { 228, -0.191, 1.2 },
    { 240, -0.001, -2.482 }, { 252, -0.001, -8.79 },  { 256, -0.001, -12.23 }, { 258, -0.001, -14.85 },
    { 260, -0.001, -18.63 }, { 262, -0.001, -24.33 }, { 263, -0.001, -97.22 }, { 264, -0.001, -100.0 },
    { 270, -0.001, -100.0 },
};
constexpr int rowCount = (int) (sizeof (curveRows) / sizeof (curveRows[0]));

// The side curve falls off a cliff after entry 262; the smooth part ends there.
constexpr int smoothEndK = 262;

// How far an entry between rows may stray from the straight line between them.
constexpr double maxBendDb = 0.4;

constexpr double rowValue (int row, bool side) { return side ? curveRows[row].sideDb : curveRows[row].midDb; }

constexpr double secant (int row, bool side)
{
    return (rowValue (row + 1, side) - rowValue (row, side)) / (double) (curveRows[row + 1].k - curveRows[row].k);
}

// Monotone cubic (Fritsch-Carlson) slope at a row: no overshoot past the rows, flat at a turn.
constexpr double slopeAt (int row, int lastSmoothRow, bool side)
{
    if (row == 0)
        return secant (0, side);
    if (row >= lastSmoothRow)
        return secant (lastSmoothRow - 1, side);

    const double before = secant (row - 1, side), after = secant (row, side);
    if (before * after <= 0.0)
        return 0.0;

    const double hBefore = curveRows[row].k - curveRows[row - 1].k;
    const double hAfter = curveRows[row + 1].k - curveRows[row].k;
    const double w1 = 2.0 * hAfter + hBefore, w2 = hAfter + 2.0 * hBefore;
    return (w1 + w2) / (w1 / before + w2 / after);
}

// Smooth between the rows up to the cliff, straight lines after it, and never further than
// maxBendDb from the straight line; the rows themselves are exact.
constexpr CurveTable buildCurve (bool side)
{
    int lastSmoothRow = 0;
    while (curveRows[lastSmoothRow].k < smoothEndK)
        ++lastSmoothRow;

    CurveTable table{};
    int row = 0;
    for (int k = 0; k < tableSize; ++k)
    {
        while (row < rowCount - 2 && curveRows[row + 1].k <= k)
            ++row;

        const double h = curveRows[row + 1].k - curveRows[row].k;
        const double t = (k - curveRows[row].k) / h;
        const double y0 = rowValue (row, side), y1 = rowValue (row + 1, side);
        const double straight = y0 + (y1 - y0) * t;

        double value = straight;
        if (row < lastSmoothRow)
        {
            const double m0 = slopeAt (row, lastSmoothRow, side), m1 = slopeAt (row + 1, lastSmoothRow, side);
            const double t2 = t * t, t3 = t2 * t;
            const double cubic = (2.0 * t3 - 3.0 * t2 + 1.0) * y0 + (t3 - 2.0 * t2 + t) * h * m0
                                 + (-2.0 * t3 + 3.0 * t2) * y1 + (t3 - t2) * h * m1;
            value = cubic < straight - maxBendDb   ? straight - maxBendDb
                    : cubic > straight + maxBendDb ? straight + maxBendDb
                                                   : cubic;
        }
        table[(size_t) k] = (float) value;
    }
    return table;
}

constexpr CurveTable midTable = buildCurve (false);
constexpr CurveTable sideTable = buildCurve (true);

// Curve gains at or below this level are silence.
constexpr float silentDb = -200.0f;
} // namespace

const std::array<float, VibeSpectralStage::curveTableSize>& VibeSpectralStage::midCurveTable() noexcept
{
    return midTable;
}

const std::array<float, VibeSpectralStage::curveTableSize>& VibeSpectralStage::sideCurveTable() noexcept
{
    return sideTable;
}

int VibeSpectralStage::frameSizeForRate (double fs) noexcept
{
    if (!(std::isfinite (fs) && fs > 0.0))
        return 2048;

    int n = 2048;
    while (fs * 2048.0 * 0.75 > (double) n * 48000.0 && n < (1 << 20))
        n *= 2;
    return n;
}

void VibeSpectralStage::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    frameSize = frameSizeForRate (sampleRate);
    hopSize = frameSize / 4;

    int order = 0;
    while ((1 << order) < frameSize)
        ++order;
    fft = std::make_unique<juce::dsp::FFT> (order);

    const auto hann = periodicHann (frameSize);
    window.assign (hann.begin(), hann.end());

    const auto n = (size_t) frameSize;
    for (auto& c : channels)
    {
        c.inputFifo.assign (n, 0.0f);
        c.accumulator.assign (n, 0.0f);
        c.outputFifo.assign ((size_t) hopSize, 0.0f);
    }
    for (auto& input : bypassInput)
        input.assign (2 * n, 0.0f);
    for (auto& input : history)
        input.assign (2 * n, 0.0f);
    frameTime.assign (n, {});
    frameSpectrum.assign (n, {});

    computeCurves();
    const auto bins = n / 2 + 1;
    midGains.assign (bins, 1.0f);
    sideGains.assign (bins, 1.0f);
    lastAmount = -1.0f;

    overlapWindowSum.assign (n - (size_t) hopSize, 0.0f);
    for (size_t i = 0; i < overlapWindowSum.size(); ++i)
        for (size_t j = i + (size_t) hopSize; j < n; j += (size_t) hopSize)
            overlapWindowSum[i] += window[j];

    reset();
}

void VibeSpectralStage::computeCurves()
{
    const auto bins = (size_t) frameSize / 2 + 1;
    midCurveDb.resize (bins);
    sideCurveDb.resize (bins);

    for (size_t i = 0; i < bins; ++i)
    {
        const double binHz = (double) i * sampleRate / frameSize;
        const double x = 24.0 * std::log2 (std::max (binHz, 10.0) / 10.0);
        const int k = std::clamp ((int) std::floor (x), 0, tableSize - 2);
        const float t = (float) std::clamp (x - k, 0.0, 1.0);
        midCurveDb[i] = midTable[(size_t) k] + (midTable[(size_t) k + 1] - midTable[(size_t) k]) * t;
        sideCurveDb[i] = sideTable[(size_t) k] + (sideTable[(size_t) k + 1] - sideTable[(size_t) k]) * t;
    }
}

void VibeSpectralStage::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.inputFifo.begin(), c.inputFifo.end(), 0.0f);
        std::fill (c.accumulator.begin(), c.accumulator.end(), 0.0f);
        std::fill (c.outputFifo.begin(), c.outputFifo.end(), 0.0f);
    }
    fifoPosition = 0;
    for (auto& input : bypassInput)
        std::fill (input.begin(), input.end(), 0.0f);
    bypassInputWrite = 0;
    bypassFrameLeft = 0;
    for (auto& input : history)
        std::fill (input.begin(), input.end(), 0.0f);
    historyWrite = 0;
    // Silence in and out is what amount-0 frames leave, so the stage may start as a delay.
    runningAsDelay = true;
    framesAtZero = frameSize / std::max (hopSize, 1);
}

void VibeSpectralStage::setAmount (float newAmount) noexcept
{
    amount = std::isnan (newAmount) ? 0.0f : std::clamp (newAmount, 0.0f, 1.0f);
}

void VibeSpectralStage::process (juce::dsp::AudioBlock<float> block, float newAmount) noexcept
{
    setAmount (newAmount);
    process (block);
}

void VibeSpectralStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = block.getNumChannels();
    if (numChannels == 0 || channels[0].inputFifo.empty() || fft == nullptr)
        return;

    const bool stereo = numChannels > 1;
    float* left = block.getChannelPointer (0);
    float* right = stereo ? block.getChannelPointer (1) : nullptr;

    if (runningAsDelay && amount != 0.0f)
        leaveDelay();
    else if (!runningAsDelay && amount == 0.0f && framesAtZero >= frameSize / hopSize)
        runningAsDelay = true;

    if (runningAsDelay)
    {
        processAsDelay (left, right, block.getNumSamples());
        return;
    }

    pushHistory (left, stereo ? right : left, block.getNumSamples());
    const int writeOffset = frameSize - hopSize;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto pos = (size_t) fifoPosition;
        const float inLeft = left[i];
        const float inRight = stereo ? right[i] : inLeft;

        channels[0].inputFifo[pos + (size_t) writeOffset] = inLeft;
        channels[1].inputFifo[pos + (size_t) writeOffset] = inRight;

        left[i] = channels[0].outputFifo[pos];
        if (stereo)
            right[i] = channels[1].outputFifo[pos];

        if (++fifoPosition == hopSize)
        {
            fifoPosition = 0;
            runFrame();
        }
    }
}

// Up to amount 0.5 the curves grow to full size and the balancing to full strength; above it
// the curves stay full and the balancing fades out again.
void VibeSpectralStage::updateGains() noexcept
{
    lastAmount = amount;
    balanceStrength = amount <= 0.5f ? 2.0f * amount : 2.0f * (1.0f - amount);
    const float curveScale = std::min (2.0f * amount, 1.0f);

    for (size_t i = 0; i < midGains.size(); ++i)
    {
        midGains[i] = dbToGainPow (curveScale * midCurveDb[i], silentDb);
        sideGains[i] = dbToGainPow (curveScale * sideCurveDb[i], silentDb);
    }
}

// One bin of the left and right spectra: the curves on mid and side, then a side louder than
// the mid pulled toward it.
inline void VibeSpectralStage::shapeBin (std::complex<float>& left, std::complex<float>& right,
                                         size_t bin) const noexcept
{
    auto mid = (left + right) * (0.5f * midGains[bin]);
    auto side = (left - right) * (0.5f * sideGains[bin]);

    const double e = balanceStrength;
    if (e > 0.0)
    {
        // In double: with a silent mid the ratio exceeds the float range.
        const double midPower = std::norm (std::complex<double> (mid));
        const double sidePower = std::norm (std::complex<double> (side));
        if (sidePower > midPower)
        {
            // r^(e/6) for the mid, and its inverse square r^(-e/3) for the side.
            const double midFactor = std::pow (sidePower / std::max (midPower, 1.0e-30), e / 6.0);
            mid *= (float) midFactor;
            side *= (float) (1.0 / (midFactor * midFactor));
        }
    }

    left = mid + side;
    right = mid - side;
}

void VibeSpectralStage::pushHistory (const float* left, const float* right, size_t numSamples) noexcept
{
    const size_t size = history[0].size();
    const float* sources[] = { left, right };
    for (size_t done = 0; done < numSamples;)
    {
        const size_t length = std::min (numSamples - done, size - historyWrite);
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (sources[c] + done, length, history[c].data() + historyWrite);
        historyWrite = (historyWrite + length) & (size - 1);
        done += length;
    }
}

// Pieces of at most a frame: each is recorded before its place in the block is overwritten with
// the audio of a frame earlier, which the two-frame history still holds.
void VibeSpectralStage::processAsDelay (float* left, float* right, size_t numSamples) noexcept
{
    const size_t size = history[0].size(), mask = size - 1, n = (size_t) frameSize;
    float* outputs[] = { left, right };
    for (size_t start = 0; start < numSamples;)
    {
        const size_t length = std::min (numSamples - start, n);
        pushHistory (left + start, right != nullptr ? right + start : left + start, length);

        const size_t read = (historyWrite - length - n) & mask;
        const size_t first = std::min (length, size - read);
        for (size_t c = 0; c < 2; ++c)
        {
            if (outputs[c] == nullptr)
                continue;
            std::copy_n (history[c].data() + read, first, outputs[c] + start);
            std::copy_n (history[c].data(), length - first, outputs[c] + start + first);
        }
        start += length;
    }
    fifoPosition = (int) (((size_t) fifoPosition + numSamples) % (size_t) hopSize);
}

// What the frames at amount 0 would have left at this point of the hop: the input FIFO holds the
// last N - H samples before the hop and the part of the hop so far, the output FIFO the rest of
// the hop delayed by N, and each accumulator entry its input sample times half the window values
// of the frames already added to it.
void VibeSpectralStage::leaveDelay() noexcept
{
    runningAsDelay = false;
    const size_t mask = history[0].size() - 1, n = (size_t) frameSize, hop = (size_t) hopSize;
    const size_t pos = (size_t) fifoPosition;
    const size_t hopStart = historyWrite - pos;

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& input = history[c];
        auto& buffers = channels[c];
        for (size_t j = 0; j < n - hop + pos; ++j)
            buffers.inputFifo[j] = input[(hopStart - (n - hop) + j) & mask];
        for (size_t p = pos; p < hop; ++p)
            buffers.outputFifo[p] = input[(hopStart + p - n) & mask];
        for (size_t i = 0; i < n - hop; ++i)
            buffers.accumulator[i] = 0.5f * input[(hopStart - n + hop + i) & mask] * overlapWindowSum[i];
        std::fill (buffers.accumulator.begin() + (std::ptrdiff_t) (n - hop), buffers.accumulator.end(), 0.0f);
    }
}

void VibeSpectralStage::runFrame() noexcept
{
    framesAtZero = amount == 0.0f ? std::min (framesAtZero + 1, frameSize) : 0;
    if (amount != lastAmount)
        updateGains();

    const auto n = (size_t) frameSize;
    const auto hop = (std::ptrdiff_t) hopSize;
    const float* left = channels[0].inputFifo.data();
    const float* right = channels[1].inputFifo.data();

    for (size_t i = 0; i < n; ++i)
        frameTime[i] = { left[i] * window[i], right[i] * window[i] };
    fft->perform (frameTime.data(), frameSpectrum.data(), false);

    // Z = L + iR with L and R Hermitian: L[k] = (Z[k] + conj Z[N-k]) / 2 and
    // R[k] = (Z[k] - conj Z[N-k]) / 2i. Bins k and N-k are read and written together.
    // Multiplications by i are written out: a general complex product checks for infinities
    // in a slow library call.
    const auto timesI = [] (std::complex<float> c) { return std::complex<float> (-c.imag(), c.real()); };
    auto* z = frameSpectrum.data();
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const size_t mirror = k == 0 ? 0 : n - k;
        const auto zk = z[k], zm = std::conj (z[mirror]);
        auto l = 0.5f * (zk + zm);
        auto r = -0.5f * timesI (zk - zm);

        // DC and the Nyquist bin of a real signal are real.
        if (k == 0 || k == n / 2)
        {
            l.imag (0.0f);
            r.imag (0.0f);
        }

        shapeBin (l, r, k);

        z[k] = l + timesI (r);
        if (mirror != k)
            z[mirror] = std::conj (l) + timesI (std::conj (r));
    }

    fft->perform (frameSpectrum.data(), frameTime.data(), true);

    // The Hann windows at 75 % overlap sum to 2.
    auto& accLeft = channels[0].accumulator;
    auto& accRight = channels[1].accumulator;
    for (size_t i = 0; i < n; ++i)
    {
        accLeft[i] += 0.5f * frameTime[i].real();
        accRight[i] += 0.5f * frameTime[i].imag();
    }

    for (auto& c : channels)
    {
        std::copy (c.accumulator.begin(), c.accumulator.begin() + hop, c.outputFifo.begin());
        std::copy (c.accumulator.begin() + hop, c.accumulator.end(), c.accumulator.begin());
        std::fill (c.accumulator.end() - hop, c.accumulator.end(), 0.0f);
        std::copy (c.inputFifo.begin() + hop, c.inputFifo.end(), c.inputFifo.begin());
    }
}

void VibeSpectralStage::holdBypassInput (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    if (numChannels == 0 || bypassInput[0].empty())
        return;

    const float* left = block.getChannelPointer (0);
    const float* right = numChannels > 1 ? block.getChannelPointer (1) : left;
    // The ring takes the block in at most two runs, up to its end and from its start.
    const size_t size = bypassInput[0].size();
    const size_t numSamples = block.getNumSamples();
    for (size_t done = 0; done < numSamples;)
    {
        const size_t write = (size_t) bypassInputWrite;
        const size_t run = std::min (numSamples - done, size - write);
        std::copy_n (left + done, run, bypassInput[0].begin() + (std::ptrdiff_t) write);
        std::copy_n (right + done, run, bypassInput[1].begin() + (std::ptrdiff_t) write);
        bypassInputWrite = write + run == size ? 0 : (int) (write + run);
        done += run;
    }
}

void VibeSpectralStage::processBypassed (juce::dsp::AudioBlock<float> block) noexcept
{
    setAmount (0.0f);
    const auto numChannels = std::min (block.getNumChannels(), (size_t) 2);
    if (numChannels == 0 || bypassInput[0].empty())
        return;

    // Pieces of at most a frame: each is recorded before the stage overwrites it, and what it
    // replaces was written a frame earlier, still inside the two-frame history.
    const int size = (int) bypassInput[0].size();
    for (size_t start = 0; start < block.getNumSamples();)
    {
        const auto length = std::min (block.getNumSamples() - start, (size_t) frameSize);
        auto piece = block.getSubBlock (start, length);
        const int pieceWrite = bypassInputWrite;
        holdBypassInput (piece);
        process (piece);

        const int replaced = std::min ((int) length, bypassFrameLeft);
        for (size_t c = 0; c < numChannels; ++c)
        {
            float* out = piece.getChannelPointer (c);
            int read = pieceWrite - frameSize < 0 ? pieceWrite - frameSize + size : pieceWrite - frameSize;
            for (int i = 0; i < replaced; ++i)
            {
                out[i] = bypassInput[c][(size_t) read];
                read = read + 1 == size ? 0 : read + 1;
            }
        }
        bypassFrameLeft -= replaced;
        start += length;
    }
}
