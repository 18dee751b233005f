/*
 * Convolves a stereo pair with a two-channel impulse by uniformly partitioned overlap-save in the
 * frequency domain, running one complex FFT per frame with left in the real part and right in the
 * imaginary part. The impulse is split into a head stage and an optional tail stage that starts
 * where the head ends. The head's partition is at least the block size, and it answers every call
 * with no latency. The tail's partition equals its offset in the impulse, so its one-partition lag
 * lines up with its place in the impulse. process feeds both stages the same chunks, none crossing
 * either stage's partition boundary, and sums their outputs.
 */
#include "modules/reverb/PartitionedConvolution.h"

#include "dsp/FftwPlans.h"

#include <algorithm>

namespace
{

// Spectra kept as separate real and imaginary runs, so the multiply-adds vectorise.
struct SplitSpectra
{
    std::vector<float> re, im;

    // Zero-filled, so a history slot not yet written contributes nothing to the sums.
    void resize (size_t n)
    {
        re.assign (n, 0.0f);
        im.assign (n, 0.0f);
    }
    void clear() noexcept
    {
        std::fill (re.begin(), re.end(), 0.0f);
        std::fill (im.begin(), im.end(), 0.0f);
    }
};

// acc += x × h over n bins.
void multiplyAdd (float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                  int n) noexcept
{
    // Complex multiply-accumulate per bin: (a + ib)(c + id) = (ac − bd) + i(ad + bc).
    for (int k = 0; k < n; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
} // namespace

//==============================================================================
// One uniformly partitioned overlap-save convolution of a stretch of the impulse. Zero
// latency: every call transforms the partly filled current block. Otherwise: output lags one
// partition, and the older partitions' products are spread over the calls of a partition.
class PartitionedConvolution::Stage
{
public:
    Stage (const juce::AudioBuffer<float>& impulse, int offset, int length, int partitionSize, bool zeroLatencyIn)
        : partition (partitionSize)
        , size (2 * partitionSize)
        , bins (partitionSize + 1)
        , numPartitions (std::max (1, (length + partitionSize - 1) / partitionSize))
        , zeroLatency (zeroLatencyIn)
        , forward (fftwplans::complexForward (2 * partitionSize))
        , inverse (fftwplans::complexInverse (2 * partitionSize))
        , inverseScale (1.0f / (float) (2 * partitionSize))
    {
        // Each spectrum holds one run of bins per slot. The filters are indexed by impulse
        // partition, and the history is a ring of past frame spectra indexed by slot.
        for (auto* s : { &filterL, &filterR, &historyL, &historyR })
            s->resize ((size_t) numPartitions * (size_t) bins);
        accL.resize ((size_t) bins);
        accR.resize ((size_t) bins);
        for (auto* b : { &frame, &spectrum, &packed, &timeOut })
            b->resize ((size_t) size);
        // Only the delayed mode holds back a partition of output.
        delayedL.assign (zeroLatency ? 0 : (size_t) partition, 0.0f);
        delayedR.assign (zeroLatency ? 0 : (size_t) partition, 0.0f);

        const int channels = impulse.getNumChannels();
        const float* left = impulse.getReadPointer (0);
        // A mono impulse feeds both channels.
        const float* right = impulse.getReadPointer (std::min (1, channels - 1));
        // Each impulse partition sits in the first half of a zero-padded frame of 2P samples and
        // is transformed once. Samples past the stretch stay zero.
        for (int p = 0; p < numPartitions; ++p)
        {
            std::fill (frame.data(), frame.data() + size, std::complex<float>());
            for (int j = 0; j < partition; ++j)
            {
                const int index = offset + p * partition + j;
                if (index < offset + length)
                    frame[(size_t) j] = { left[index], right[index] };
            }
            fftwplans::executeComplex (forward, frame.data(), spectrum.data());
            splitInto (filterL, filterR, p);
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto* s : { &historyL, &historyR, &accL, &accR })
            s->clear();
        // The frame's first half is the previous partition's input, so clearing it also drops the
        // overlap.
        std::fill (frame.data(), frame.data() + size, std::complex<float>());
        std::fill (delayedL.begin(), delayedL.end(), 0.0f);
        std::fill (delayedR.begin(), delayedR.end(), 0.0f);
        position = 0;
        slot = 0;
        nextPartition = 1;
    }

    int remaining() const noexcept { return partition - position; }

    // Takes n ≤ remaining() samples and adds the stage's output for them.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
    {
        // The frame's second half takes the current partition's input, and the first half keeps
        // the previous one.
        std::complex<float>* current = frame.data() + partition + position;
        for (int j = 0; j < n; ++j)
            current[j] = { inL[j], inR[j] };

        if (zeroLatency)
        {
            // Because the convolution is causal, the still-zero later samples of the current half
            // do not affect the outputs for the samples already written, so they are valid at
            // once.
            fftwplans::executeComplex (forward, frame.data(), spectrum.data());
            // The slot is rewritten on every call until the full frame completes the partition.
            splitInto (historyL, historyR, slot);
            // Older frames stay fixed within a partition, so their sum is made once, on its first
            // call, and kept in acc for the rest.
            if (position == 0)
                sumOlderPartitions (1, numPartitions);
            transformOut();
            for (int j = 0; j < n; ++j)
            {
                // Only the last half of the circular result is free of wraparound. From it, the
                // indices of the samples just taken are read.
                outL[j] += timeOut[(size_t) (partition + position + j)].real() * inverseScale;
                outR[j] += timeOut[(size_t) (partition + position + j)].imag() * inverseScale;
            }
            position += n;
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                // These were computed when the previous partition completed, which gives the
                // one-partition lag.
                outL[j] += delayedL[(size_t) (position + j)];
                outR[j] += delayedR[(size_t) (position + j)];
            }
            position += n;
            // Example with 5 partitions of 2048: at position 512, due = 1 + 4·512/2048 = 2, so
            // partition 1 is summed now. At position 2048, due is 5 and every partition is done.
            // The 64-bit product avoids overflow.
            const int due = 1 + (int) ((long long) (numPartitions - 1) * position / partition);
            sumOlderPartitions (nextPartition, due);
            nextPartition = std::max (nextPartition, due);

            if (position == partition)
            {
                fftwplans::executeComplex (forward, frame.data(), spectrum.data());
                splitInto (historyL, historyR, slot);
                transformOut();
                for (int j = 0; j < partition; ++j)
                {
                    delayedL[(size_t) j] = timeOut[(size_t) (partition + j)].real() * inverseScale;
                    delayedR[(size_t) j] = timeOut[(size_t) (partition + j)].imag() * inverseScale;
                }
                // The sum is cleared here rather than in sumOlderPartitions, because in this mode
                // it is built up over several calls.
                accL.clear();
                accR.clear();
                nextPartition = 1;
            }
        }

        if (position == partition)
        {
            // The finished half becomes the overlap of the next frame. The slot then advances
            // round the ring, so that slot − p later names the frame from p partitions back.
            std::copy (frame.data() + partition, frame.data() + size, frame.data());
            std::fill (frame.data() + partition, frame.data() + size, std::complex<float>());
            slot = slot + 1 == numPartitions ? 0 : slot + 1;
            position = 0;
        }
    }

    const int partition;

private:
    // The packed transform of left + i·right splits into the two channels' half spectra.
    void splitInto (SplitSpectra& left, SplitSpectra& right, int index) noexcept
    {
        float* lRe = left.re.data() + (size_t) index * (size_t) bins;
        float* lIm = left.im.data() + (size_t) index * (size_t) bins;
        float* rRe = right.re.data() + (size_t) index * (size_t) bins;
        float* rIm = right.im.data() + (size_t) index * (size_t) bins;
        for (int k = 0; k < bins; ++k)
        {
            const auto a = spectrum[(size_t) k];
            // The mask works because size is a power of two. With size 128, k = 0 maps to bin 0
            // and k = 1 to bin 127. Left is the mean of X[k] and conj X[N−k]; right is their
            // difference divided by 2i.
            const auto b = std::conj (spectrum[(size_t) ((size - k) & (size - 1))]);
            lRe[k] = 0.5f * (a.real() + b.real());
            lIm[k] = 0.5f * (a.imag() + b.imag());
            rRe[k] = 0.5f * (a.imag() - b.imag());
            rIm[k] = -0.5f * (a.real() - b.real());
        }
    }

    // Adds partitions [from, to) of the impulse times the frames they meet.
    void sumOlderPartitions (int from, int to) noexcept
    {
        // Only in zero-latency mode does the sum restart here, on a partition's first call.
        if (from == 1 && zeroLatency)
        {
            accL.clear();
            accR.clear();
        }
        for (int p = from; p < to; ++p)
        {
            // Example with 4 slots, slot 1 and p = 3: (1 − 3 + 4) % 4 = 2.
            const int frameSlot = (slot - p + numPartitions) % numPartitions;
            accumulate (frameSlot, p, accL.re.data(), accL.im.data(), accR.re.data(), accR.im.data());
        }
    }

    void accumulate (int frameSlot, int p, float* lRe, float* lIm, float* rRe, float* rIm) noexcept
    {
        const size_t x = (size_t) frameSlot * (size_t) bins, h = (size_t) p * (size_t) bins;
        multiplyAdd (lRe, lIm, historyL.re.data() + x, historyL.im.data() + x, filterL.re.data() + h,
                     filterL.im.data() + h, bins);
        multiplyAdd (rRe, rIm, historyR.re.data() + x, historyR.im.data() + x, filterR.re.data() + h,
                     filterR.im.data() + h, bins);
    }

    // The older partitions' sum plus the newest frame times the first partition, back to
    // time: the real part is the left output, the imaginary part the right.
    void transformOut() noexcept
    {
        // The sum is copied so that acc keeps only the older partitions for later calls of the
        // same partition.
        std::copy (accL.re.begin(), accL.re.end(), sumL.begin());
        std::copy (accL.im.begin(), accL.im.end(), sumLIm.begin());
        std::copy (accR.re.begin(), accR.re.end(), sumR.begin());
        std::copy (accR.im.begin(), accR.im.end(), sumRIm.begin());
        accumulate (slot, 0, sumL.data(), sumLIm.data(), sumR.data(), sumRIm.data());

        // Rebuilds the full spectrum of l + i·r by Hermitian symmetry. Bins below `bins` take L +
        // iR, and the rest take conj L[N−k] + i·conj R[N−k].
        for (int k = 0; k < bins; ++k)
            packed[(size_t) k] = { sumL[(size_t) k] - sumRIm[(size_t) k], sumLIm[(size_t) k] + sumR[(size_t) k] };
        for (int k = bins; k < size; ++k)
        {
            const auto m = (size_t) (size - k);
            packed[(size_t) k] = { sumL[m] + sumRIm[m], sumR[m] - sumLIm[m] };
        }
        // Unscaled: the samples read from it are scaled as they are taken.
        fftwplans::executeComplex (inverse, packed.data(), timeOut.data());
    }

    const int size, bins, numPartitions;
    const bool zeroLatency;
    // FFTW on aligned buffers (the framework's transforms are planned unaligned, so scalar).
    fftwf_plan_s* const forward;
    fftwf_plan_s* const inverse;
    const float inverseScale;
    SplitSpectra filterL, filterR, historyL, historyR, accL, accR;
    std::vector<float> sumL = std::vector<float> ((size_t) bins), sumLIm = std::vector<float> ((size_t) bins),
                       sumR = std::vector<float> ((size_t) bins), sumRIm = std::vector<float> ((size_t) bins);
    AlignedBuffer<std::complex<float>> frame, spectrum, packed, timeOut;
    std::vector<float> delayedL, delayedR;
    int position = 0, slot = 0, nextPartition = 1;
};

//==============================================================================
PartitionedConvolution::PartitionedConvolution (const juce::AudioBuffer<float>& impulse, int maxBlockSize,
                                                int tailPartition)
{
    // An impulse with no samples or no channels becomes a single unit sample in both channels, so
    // the output copies the input.
    impulseLength = std::max (1, impulse.getNumSamples());
    juce::AudioBuffer<float> unit;
    const auto* source = &impulse;
    if (impulse.getNumSamples() == 0 || impulse.getNumChannels() == 0)
    {
        unit.setSize (1, 1);
        unit.setSample (0, 0, 1.0f);
        source = &unit;
    }

    // Example: maxBlockSize 480 with tailPartition 2048 gives a head partition of 512 and a
    // tailSize of 2048. The head then covers the first 2048 impulse samples in 4 partitions.
    const int headPartition = juce::nextPowerOfTwo (std::max (64, maxBlockSize));
    const int tailSize = juce::nextPowerOfTwo (std::max (tailPartition, headPartition));
    const int headLength = std::min (impulseLength, tailSize);
    head = std::make_unique<Stage> (*source, 0, headLength, headPartition, true);
    // The tail's offset and partition are both tailSize, which hides its lag.
    if (impulseLength > tailSize)
        tail = std::make_unique<Stage> (*source, tailSize, impulseLength - tailSize, tailSize, false);

    // Each buffer holds one chunk's left half and then its right half. A chunk never exceeds the
    // head partition.
    scratch.assign (2 * (size_t) headPartition, 0.0f);
    stageOut.assign (2 * (size_t) headPartition, 0.0f);
}

PartitionedConvolution::~PartitionedConvolution() = default;

int PartitionedConvolution::getHeadPartition() const noexcept { return head->partition; }
int PartitionedConvolution::getTailPartition() const noexcept { return tail != nullptr ? tail->partition : 0; }

void PartitionedConvolution::reset() noexcept
{
    head->reset();
    if (tail != nullptr)
        tail->reset();
}

void PartitionedConvolution::process (const float* const* in, float* const* out, int numChannels,
                                      int numSamples) noexcept
{
    if (numChannels <= 0)
        return;

    const int half = (int) scratch.size() / 2;
    float* inL = scratch.data();
    float* inR = scratch.data() + half;
    float* outL = stageOut.data();
    float* outR = stageOut.data() + half;

    for (int done = 0; done < numSamples;)
    {
        // Chunks end at every partition boundary of both stages, which keeps n ≤ remaining() for
        // each. Both partitions are powers of two, and the tail's is a multiple of the head's.
        int n = std::min (numSamples - done, head->remaining());
        if (tail != nullptr)
            n = std::min (n, tail->remaining());

        // The input is copied out before any output is written, so in and out may be the same
        // arrays.
        for (int j = 0; j < n; ++j)
        {
            inL[j] = in[0][done + j];
            // For mono input the right channel runs on zeros and its output is dropped.
            inR[j] = numChannels > 1 ? in[1][done + j] : 0.0f;
        }
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);

        head->process (inL, inR, outL, outR, n);
        if (tail != nullptr)
            tail->process (inL, inR, outL, outR, n);

        // The result overwrites out rather than adding to it.
        std::copy (outL, outL + n, out[0] + done);
        if (numChannels > 1)
            std::copy (outR, outR + n, out[1] + done);
        done += n;
    }
}
