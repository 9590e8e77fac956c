#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/QuietState.h"
#include "audiodev/RingBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace AudioDev::Delay
{

// Short circular delay line with linear interpolation and optional feedback. The template argument
// is the capacity in milliseconds; the buffer is sized for it when the sample rate is set.
template <int capacityMs> class Delay
{
public:
    virtual ~Delay() = default;

    // Allocates and clears the buffer; the only call that allocates.
    virtual void setSampleRate(double fs)
    {
        sampleRate = fs;
        writePosition = 0;
        readPosition = 0;
        const int newLength = static_cast<int>(fs * capacityFactor);
        // Prepared again at the same rate, the line is only cleared, not allocated anew.
        if (buffer != nullptr && newLength == length)
        {
            std::memset(buffer.get(), 0, sizeof(double) * static_cast<size_t>(length));
        }
        else
        {
            length = newLength;
            buffer.reset(); // free first so two full buffers never coexist
            buffer = std::make_unique<double[]>(static_cast<size_t>(length));
        }
        position();
    }

    // Returns the delayed sample in place and writes input + feedback * delayed.
    virtual void process(double& x)
    {
        const int older = readPosition == 0 ? length - 1 : readPosition - 1;
        // At a delay below one sample the newer tap is the input itself, which is not yet written.
        const double newer = readPosition == writePosition ? x : buffer[readPosition];
        const double y = fraction * buffer[older] + (1 - fraction) * newer;
        buffer[writePosition] = y * feedback + x;
        x = y;
        if (++readPosition == length)
            readPosition = 0;
        if (++writePosition == length)
            writePosition = 0;
    }

    // Longest block processBlock takes.
    static constexpr int maxBlock = 64;

    // process over n periods in turn (n at most maxBlock). When the delay spans the block, every
    // tap the block reads was written before it: the taps are read first and the block written
    // after, each period exactly as process computes it, in loops without a dependency between
    // periods.
    VELMOR_INLINE_IN_HOT_PATH void processBlock(double* x, int n)
    {
        int whole = writePosition - readPosition;
        if (whole < 0)
            whole += length;
        if (whole == 0 && n <= maxBlock && length > 0)
        {
            // Under one sample of delay the newer tap is the input itself and the older one the
            // slot written the period before.
            double older = buffer[writePosition == 0 ? length - 1 : writePosition - 1];
            if (passesThrough(older, x, n))
            {
                // y = 0 * older + 1 * x is x, and so is y * 0 + x: the line hands each sample on
                // as it is and stores it, with no recursion from one period to the next.
                readPosition = writePosition = writeIntoRing(buffer.get(), length, writePosition, x, n);
                return;
            }
            int w = writePosition;
            for (int i = 0; i < n; ++i)
            {
                const double y = fraction * older + (1 - fraction) * x[i];
                older = buffer[w] = y * feedback + x[i];
                x[i] = y;
                if (++w == length)
                    w = 0;
            }
            readPosition = writePosition = w;
            return;
        }
        if (!(whole >= n && n < length && n <= maxBlock))
        {
            for (int i = 0; i < n; ++i)
                process(x[i]);
            return;
        }
        double y[maxBlock];
        readInterpolated(buffer.get(), length, readPosition, fraction, y, n);
        int r = readPosition + n;
        if (r >= length)
            r -= length;
        double written[maxBlock];
        for (int i = 0; i < n; ++i)
        {
            written[i] = y[i] * feedback + x[i];
            x[i] = y[i];
        }
        readPosition = r;
        writePosition = writeIntoRing(buffer.get(), length, writePosition, written, n);
    }

    // Moves the read position; callers that modulate the time call this every sample.
    void setDelayMs(double ms)
    {
        delayMs = ms;
        position();
    }

    void setFeedback(double gain) { feedback = gain; }

    // setDelayMs(ms[i]) then process(x[i]) for n periods in turn (n at most maxBlock), for a time
    // that moves every period. The read positions and fractions of the whole block are worked out
    // first, in a loop without a dependency between periods; the line then runs with only the
    // taps, the write and the two positions left per period.
    VELMOR_INLINE_IN_HOT_PATH void processBlockAt(const double* ms, double* x, int n)
    {
        int whole[maxBlock];
        double fractions[maxBlock];
        positionsFor(ms, whole, fractions, n);
        runSwept(whole, fractions, x, n);
        finishSwept(ms, whole, fractions, n);
    }

    // processBlockAt on two lines that are sized, set and advanced alike (the two channels of one
    // owner, so their positions always agree): the positions are worked out once for both, and
    // each line's samples come out bit for bit as its own processBlockAt would give them.
    VELMOR_INLINE_IN_HOT_PATH static void processPairBlockAt(Delay& a, Delay& b, const double* ms, double* xa,
                                                             double* xb, int n)
    {
        int whole[maxBlock];
        double fractions[maxBlock];
        a.positionsFor(ms, whole, fractions, n);
        // The two lines share positions, so one loop runs both on them.
        double* const bufferA = a.buffer.get();
        double* const bufferB = b.buffer.get();
        const double feedbackA = a.feedback;
        const double feedbackB = b.feedback;
        const int length = a.length;
        int w = a.writePosition;
        for (int i = 0; i < n; ++i)
        {
            int r = w - whole[i];
            if (r < 0)
                r += length;
            const int older = r == 0 ? length - 1 : r - 1;
            const bool inputIsNewer = r == w;
            const double newerA = inputIsNewer ? xa[i] : bufferA[r];
            const double newerB = inputIsNewer ? xb[i] : bufferB[r];
            const double f = fractions[i];
            const double yA = f * bufferA[older] + (1 - f) * newerA;
            const double yB = f * bufferB[older] + (1 - f) * newerB;
            bufferA[w] = yA * feedbackA + xa[i];
            bufferB[w] = yB * feedbackB + xb[i];
            xa[i] = yA;
            xb[i] = yB;
            if (++w == length)
                w = 0;
        }
        a.finishSwept(ms, whole, fractions, n);
        b.finishSwept(ms, whole, fractions, n);
    }

    bool snapIfQuiet(double floor)
    {
        return AudioDev::snapIfQuiet(buffer.get(), static_cast<std::size_t>(length), floor);
    }

    // Zeroes what a delay of up to `ms` can still read: the slots written in the last ms, and the
    // one before them that the interpolation takes. Only that span, for an owner that never reads
    // further back and must not wipe a whole second of buffer in one block.
    void silenceRecent(double ms)
    {
        if (length <= 0 || !(ms >= 0.0))
            return;
        const double span = std::min(ms * 0.001 * sampleRate + 2.0, static_cast<double>(length));
        int slot = writePosition;
        for (int i = static_cast<int>(span); i > 0; --i)
        {
            slot = slot == 0 ? length - 1 : slot - 1;
            buffer[slot] = 0.0;
        }
    }

    double getDelayMs() const { return delayMs; }
    double getFraction() const { return fraction; }
    int getLength() const { return length; }
    int getReadPosition() const { return readPosition; }
    int getWritePosition() const { return writePosition; }

private:
    // N ms as a fraction of a second, computed as N * 0.001 (so 18 ms gives 0.018000000000000002);
    // the buffer lengths follow from this exact value.
    static constexpr double capacityFactor = capacityMs * 0.001;

    // Whether a line under one sample of delay leaves the block as it is: with no fraction and no
    // feedback both products are zeros, and a zero added to a finite, non-zero sample gives that
    // sample bit for bit. A zero or non-finite sample (where the sign of a zero or a NaN from the
    // older tap could show) or a non-finite older tap keep the period-by-period recursion.
    bool passesThrough(double older, const double* x, int n) const
    {
        if (!(fraction == 0.0 && feedback == 0.0 && std::isfinite(older)))
            return false;
        bool plain = true;
        for (int i = 0; i < n; ++i)
            plain &= (x[i] != 0.0) & (std::abs(x[i]) <= std::numeric_limits<double>::max());
        return plain;
    }

    // What position() derives from each time: the whole delay, held within the buffer, and the
    // fraction (of the delay as asked).
    VELMOR_INLINE_IN_HOT_PATH void positionsFor(const double* ms, int* whole, double* fractions, int n) const
    {
        const int longest = length > 0 ? length - 1 : 0;
        for (int i = 0; i < n; ++i)
        {
            const double d = ms[i] * 0.001 * sampleRate;
            const int asked = static_cast<int>(d);
            whole[i] = asked >= length ? longest : asked;
            fractions[i] = d - asked;
        }
    }

    // process for n periods whose read positions sit whole[i] behind the write position.
    VELMOR_INLINE_IN_HOT_PATH void runSwept(const int* whole, const double* fractions, double* x, int n)
    {
        double* const line = buffer.get();
        const double feedbackGain = feedback;
        int w = writePosition;
        for (int i = 0; i < n; ++i)
        {
            int r = w - whole[i];
            if (r < 0)
                r += length;
            const int older = r == 0 ? length - 1 : r - 1;
            const double newer = r == w ? x[i] : line[r];
            const double f = fractions[i];
            const double y = f * line[older] + (1 - f) * newer;
            line[w] = y * feedbackGain + x[i];
            x[i] = y;
            if (++w == length)
                w = 0;
        }
    }

    // Leaves the line as the last period's setDelayMs and process leave it.
    void finishSwept(const double* ms, const int* whole, const double* fractions, int n)
    {
        if (n <= 0)
            return;
        delayMs = ms[n - 1];
        fraction = fractions[n - 1];
        writePosition = length > 0 ? (writePosition + n) % length : 0;
        readPosition = writePosition - whole[n - 1];
        if (readPosition < 0)
            readPosition += length;
    }

    void position()
    {
        const double d = delayMs * 0.001 * sampleRate;
        int n = static_cast<int>(d);
        // Never read beyond the buffer, even if a caller asks for more than the capacity.
        if (n >= length)
            n = length > 0 ? length - 1 : 0;
        readPosition = writePosition - n;
        if (readPosition < 0)
            readPosition += length;
        fraction = d - static_cast<int>(d);
    }

    std::unique_ptr<double[]> buffer;
    int length = 0;
    int writePosition = 0;
    int readPosition = 0;
    double sampleRate = 44100;
    double delayMs = 0;
    double fraction = 0;
    double feedback = 0;
};

} // namespace AudioDev::Delay
