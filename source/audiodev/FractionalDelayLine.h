#pragma once

#include "audiodev/QuietState.h"
#include "audiodev/RingBuffer.h"
#include "audiodev/StereoPair.h"

#include <algorithm>
#include <memory>

namespace AudioDev::ReverbAlgo
{

// One second of delay with a fractional read by linear interpolation. Used for the reverb's
// pre-delay and inside every tail stage, and, with another capacity, as the line of each all-pass.
struct FractionalDelayLine
{
    void setSampleRate(double fs);
    // Allocates a zeroed line of the given length for the rate fs and re-applies the delay.
    void allocate(double fs, int numSamples);
    // Allocates the shortest line that still reads the current delay exactly: its whole part and
    // the tap one sample older must both differ from the slot written this period. For owners
    // whose delay never changes after construction; a longer delay set later is held at the
    // line's end, as any delay beyond the capacity is.
    void allocateForCurrentDelay(double fs);
    // Called every sample by the pre-delay, so it stays inline.
    void setDelay(double ms)
    {
        delay = ms;
        double n = ms * 0.001 * sampleRate;
        // A negative or NaN delay has no meaning; treat it as none so the indices stay valid.
        if (!(n >= 0.0))
            n = 0.0;
        int whole = 0;
        if (n < static_cast<double>(size))
        {
            whole = static_cast<int>(n);
            fraction = n - whole;
        }
        else
        {
            // Longer than the line (or no line yet): hold the longest delay the buffer allows instead of
            // indexing outside it. In-range delays never take this branch.
            whole = size > 0 ? size - 1 : 0;
            fraction = 0.0;
        }
        readIndex = writeIndex - whole;
        if (readIndex < 0)
            readIndex += size;
    }

    void process(double& x)
    {
        const double d = read(x);
        writeAndAdvance(x);
        x = d;
    }

    // The delayed value for this period. Below one sample of delay the newer tap is the input
    // itself, which is not yet in the buffer.
    double read(double input) const
    {
        const int older = readIndex == 0 ? size - 1 : readIndex - 1;
        const double newer = readIndex == writeIndex ? input : buffer[readIndex];
        return fraction * buffer[older] + (1 - fraction) * newer;
    }

    void writeAndAdvance(double v)
    {
        buffer[writeIndex] = v;
        writeAndAdvanceIndices();
    }

    // Longest stretch the block operations below take at once.
    static constexpr int maxBlock = 64;

    // Whether the next n periods can all be read before any of them is written: when the whole
    // delay spans at least n periods, no tap of the stretch reaches a slot the stretch writes (nor
    // the input itself), so a stage can read its whole stretch first and write it afterwards.
    bool canReadAhead(int n) const
    {
        int whole = writeIndex - readIndex;
        if (whole < 0)
            whole += size;
        return whole >= n && n < size;
    }

    // process over the next n periods (at most maxBlock), each period exactly as process takes
    // it. A delay spanning the stretch reads its taps first; a delay under one sample reads only
    // the input and the period before it; anything between goes period by period.
    void processBlock(double* x, int n)
    {
        double delayed[maxBlock];
        if (n <= maxBlock && canReadAhead(n))
        {
            readAhead(delayed, n);
            writeAndAdvance(x, n);
        }
        else if (n <= maxBlock && size > 0 && readIndex == writeIndex)
        {
            // The older tap is the slot written the period before; the newer one the input.
            double older = buffer[writeIndex == 0 ? size - 1 : writeIndex - 1];
            for (int i = 0; i < n; ++i)
            {
                delayed[i] = fraction * older + (1 - fraction) * x[i];
                older = x[i];
            }
            // Such a line may be shorter than the stretch: written slot by slot, and the read
            // position stays on the write position.
            for (int i = 0; i < n; ++i)
            {
                buffer[writeIndex] = x[i];
                if (++writeIndex == size)
                    writeIndex = 0;
            }
            readIndex = writeIndex;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                process(x[i]);
            return;
        }
        std::copy(delayed, delayed + n, x);
    }

    // What read returns over the next n periods, without moving (canReadAhead(n) must hold).
    void readAhead(double* out, int n) const
    {
        readInterpolated(buffer.get(), size, readIndex, fraction, out, n);
    }

    // writeAndAdvance for the next n periods (n below the size).
    void writeAndAdvance(const double* v, int n)
    {
        writeIndex = writeIntoRing(buffer.get(), size, writeIndex, v, n);
        readIndex += n;
        if (readIndex >= size)
            readIndex -= size;
    }

    // read and writeAndAdvance of two lines in lockstep (the channels of an owner that sizes,
    // delays and advances both alike, so they share size, positions and fraction), as one pair.
    static StereoPair readPair(const FractionalDelayLine& a, const FractionalDelayLine& b, StereoPair input)
    {
        const int older = a.readIndex == 0 ? a.size - 1 : a.readIndex - 1;
        const StereoPair newer = a.readIndex == a.writeIndex
                                     ? input
                                     : StereoPair::of(a.buffer[a.readIndex], b.buffer[a.readIndex]);
        return StereoPair::both(a.fraction) * StereoPair::of(a.buffer[older], b.buffer[older]) +
               StereoPair::both(1 - a.fraction) * newer;
    }

    static void writeAndAdvancePair(FractionalDelayLine& a, FractionalDelayLine& b, StereoPair v)
    {
        a.buffer[a.writeIndex] = v.left();
        b.buffer[a.writeIndex] = v.right();
        a.writeAndAdvanceIndices();
        b.readIndex = a.readIndex;
        b.writeIndex = a.writeIndex;
    }

    static void processPair(FractionalDelayLine& a, FractionalDelayLine& b, StereoPair& x)
    {
        const StereoPair d = readPair(a, b, x);
        writeAndAdvancePair(a, b, x);
        x = d;
    }

    bool snapIfQuiet(double floor)
    {
        return AudioDev::snapIfQuiet(buffer.get(), static_cast<std::size_t>(size), floor);
    }

    int getSize() const { return size; }
    double getDelay() const { return delay; }

private:
    void writeAndAdvanceIndices()
    {
        if (++readIndex == size)
            readIndex = 0;
        if (++writeIndex == size)
            writeIndex = 0;
    }

    std::unique_ptr<double[]> buffer;
    int size = 0;
    int writeIndex = 0;
    int readIndex = 0;
    double sampleRate = 44100;
    double delay = 0;
    double fraction = 0;
};

} // namespace AudioDev::ReverbAlgo
