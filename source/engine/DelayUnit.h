#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/RingBuffer.h"
#include "audiodev/SmootherGeneric.h"
#include "engine/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// One channel of the main delay line: a circular buffer of maxMs milliseconds read with linear
// interpolation, and the tempo-synchronised target time. The owner sets the public settings
// directly and calls updateTargetTime (through setTempo of the stereo line) once per block.
template <int maxMs> class DelayUnit
{
public:
    DelayUnit() { timeSmoother.configure(1000, 0); }
    virtual ~DelayUnit() = default;

    // The only place that allocates. The glide keeps its value (in samples), so a free-mode delay
    // that a lower rate no longer fits is held at the buffer's limit by read().
    virtual void setSampleRate(double fs)
    {
        sampleRate = fs;
        // A delay of int(fs * seconds) samples interpolates between that sample and the one before
        // it, and the older one must not be the slot this period's write is about to overwrite
        // (that slot holds the sample exactly `length` periods old). Two samples beyond the
        // capacity is the least that keeps both taps distinct from the write slot.
        const double capacity = fs * (maxMs / 1000.0);
        const int newLength = (capacity > 0.0 ? static_cast<int>(capacity) : 0) + 2;
        // Hosts prepare again at the same rate (after a stop, a bypass, a buffer-size change): the
        // line of that length is only cleared, not allocated anew.
        if (buffer != nullptr && newLength == length)
        {
            std::memset(buffer.get(), 0, sizeof(double) * static_cast<size_t>(length));
        }
        else
        {
            length = newLength;
            buffer.reset();
            buffer = std::make_unique<double[]>(static_cast<size_t>(length)); // value-initialised: zeroed
        }
        writePosition = 0;
        readPosition = 0;
        zeroRun = length;
        freshWrites = length;
        timeSmoother.setSampleRate(fs);
        limiter.setSampleRate(fs);
    }

    // On entry `sample` is what will be written this period (it is the output when the delay is
    // below one sample); on return it is the delayed signal.
    virtual void read(double& sample)
    {
        double d = targetTimeMs * 0.001 * sampleRate;
        if (feel == freeFeel)
            d = timeSmoother.process(d);
        d = heldWithinBuffer(d);
        const int n = static_cast<int>(d);
        fraction = d - n;
        readPosition = writePosition - n;
        if (readPosition < 0)
            readPosition += length;
        int older = readPosition - 1;
        if (older < 0)
            older = length - 1;
        if (freshWrites < length)
        {
            readAfterClear(sample, n, older);
            return;
        }
        const double newer = readPosition == writePosition ? sample : buffer[readPosition];
        sample = fraction * buffer[older] + (1 - fraction) * newer;
    }

    // read for the next n periods at once, when the time stands still over them and the delay is
    // at least n periods long, so that every tap was written before the first of them: the taps go
    // to out and the read position is left where read leaves it, and the owner then calls write n
    // times. Otherwise returns false and changes nothing.
    VELMOR_INLINE_IN_HOT_PATH bool readAhead(double* out, int n)
    {
        double d = targetTimeMs * 0.001 * sampleRate;
        // A moving glide changes the time every period; a resting one would return d unchanged.
        if (feel == freeFeel && !timeSmoother.restsAt(d))
            return false;
        d = heldWithinBuffer(d);
        const int whole = static_cast<int>(d);
        if (whole < n)
            return false;
        // The oldest tap of the n periods is the first period's older one, `whole` writes old; one
        // from before the last clear must read as zero, which read does tap by tap.
        if (freshWrites < length && whole >= freshWrites)
            return false;
        fraction = d - whole;
        readPosition = writePosition - whole;
        if (readPosition < 0)
            readPosition += length;
        AudioDev::readInterpolated(buffer.get(), length, readPosition, fraction, out, n);
        return true;
    }

    virtual void write(double input, double feedbackSource)
    {
        double v = feedbackSource * feedback + input;
        v = limiter.process(v);
        if (windDownFloor > 0)
        {
            if (std::abs(v) < windDownFloor)
                v = 0.0;
            zeroRun = v == 0.0 ? zeroRun + 1 : 0;
        }
        else
            zeroRun = 0;
        buffer[writePosition] = v;
        if (freshWrites < length)
            ++freshWrites;
        if (++writePosition == length)
            writePosition = 0;
        if (++readPosition == length)
            readPosition = 0;
    }

    // write for n periods after a readAhead of them, on two units (the two channels of the stereo
    // line), given what each write would compute before its limiter (feedbackSource * feedback +
    // input): both limiters run over them in one loop, they are stored and the positions move on.
    VELMOR_INLINE_IN_HOT_PATH static void writeBlockPair(DelayUnit& a, DelayUnit& b, double* va, double* vb,
                                                         int n)
    {
        PeakLimiter::processBlockPair(a.limiter, b.limiter, va, vb, n);
        a.snapWhileWindingDown(va, n);
        b.snapWhileWindingDown(vb, n);
        a.storeBlock(va, n);
        b.storeBlock(vb, n);
    }

    // Derives the target from tempo, note value and feel (or the free time), clamped to the
    // capacity. A result that is not a number or negative (a bad tempo written directly, a negative
    // free time) carries no meaning, so the previous target is kept.
    void updateTargetTime()
    {
        double t = 0;
        if (feel == freeFeel)
            t = freeTimeMs;
        else
        {
            // Dotted and triplet; any other feel index counts as straight.
            const double m = feel == 1 ? 1.5 : (feel == 2 ? 0.6666666666666666 : 1.0);
            if (syncNote >= 0 && syncNote < 7)
                t = 60000 / tempo * noteFactors[syncNote] * m;
        }
        if (stretchEnabled)
            t = t * stretchFactor;
        if (!(t >= 0.0))
            return;
        targetTimeMs = std::min(static_cast<double>(maxMs), t);
    }

    // Silences every pending repeat; positions, limiter and glide carry on. Nothing is wiped: the
    // line counts its writes from here, and a tap older than they are reads as zero, exactly as a
    // wiped slot would. Wiping seconds of buffer at once (a transport start) would make one block
    // many times slower than the rest; this way the old contents simply go as they are overwritten.
    void clear()
    {
        freshWrites = 0;
        zeroRun = length;
    }

    // While the engine winds down towards sleep, values under the floor are written as exact zeros
    // and the run of zero writes is counted: once it spans the buffer, every slot holds zero, with
    // no pass over the buffer to find that out. 0 writes everything as it comes.
    void setWindDownFloor(double floor) { windDownFloor = floor; }
    bool holdsOnlyZeros() const { return zeroRun >= length; }
    // n periods of an idle line: nothing is read or written, but the free time's glide moves on as
    // read would move it, and the limiter releases as zeros would let it.
    void idle(int n)
    {
        const double d = targetTimeMs * 0.001 * sampleRate;
        if (feel == freeFeel)
            for (int i = 0; i < n && !timeSmoother.restsAt(d); ++i)
                timeSmoother.process(d);
        limiter.releaseOverSilence(n);
    }

    double getTargetTimeMs() const { return targetTimeMs; }
    int getLength() const { return length; }
    int getWritePosition() const { return writePosition; }
    int getReadPosition() const { return readPosition; }
    double getFraction() const { return fraction; }
    double getSampleRate() const { return sampleRate; }
    // The delay in samples used by the last read.
    double getDelaySamples() const
    {
        int n = writePosition - readPosition;
        if (n < 0)
            n += length;
        return n + fraction;
    }
    const PeakLimiter& getLimiter() const { return limiter; }

    static constexpr int freeFeel = 3;

    // Settings the engine writes directly.
    double tempo = 120;
    int syncNote = 4;
    double freeTimeMs = 250;
    int feel = 0;
    double feedback = 0;
    bool stretchEnabled = false;
    double stretchFactor = 1.01;

private:
    // read's taps while slots written before the last clear remain: the newer tap is n - 1 writes
    // old, the older one n, and one older than the writes since the clear reads as the zero the
    // clear stands for. Out of line, so that the usual read stays as short as it was.
    VELMOR_OUT_OF_LINE void readAfterClear(double& sample, int n, int older) const
    {
        const double newer = readPosition == writePosition ? sample
                             : n - 1 < freshWrites        ? buffer[readPosition]
                                                          : 0.0;
        const double olderTap = n < freshWrites ? buffer[older] : 0.0;
        sample = fraction * olderTap + (1 - fraction) * newer;
    }

    // The glide is held in samples across sample-rate changes, so after a drop it can ask for more
    // than the new buffer holds; and settings written directly may be out of range. Keeps the whole
    // part within [0, length - 2], the deepest delay whose older tap is still not the write slot.
    // Delays within the capacity already satisfy this and pass unchanged.
    double heldWithinBuffer(double d) const
    {
        const double longest = static_cast<double>(length - 2);
        if (!(d >= 0.0))
            return 0.0;
        if (d >= longest + 1.0)
            return longest;
        return d;
    }

    // The block form of write's winding-down step, on n limited values about to be stored. Out of
    // line, where it stays out of the way of the engine's inlining while the signal plays.
    void snapWhileWindingDown(double* v, int n)
    {
        if (!(windDownFloor > 0))
            zeroRun = 0;
        else
            snapAndCount(v, n);
    }
    VELMOR_OUT_OF_LINE void snapAndCount(double* v, int n)
    {
        bool allZero = true;
        for (int i = 0; i < n; ++i)
        {
            v[i] = std::abs(v[i]) < windDownFloor ? 0.0 : v[i];
            allZero &= v[i] == 0.0;
        }
        zeroRun = allZero ? zeroRun + n : 0;
    }

    // Stores n limited values and moves both positions on by n.
    VELMOR_INLINE_IN_HOT_PATH void storeBlock(const double* v, int n)
    {
        writePosition = AudioDev::writeIntoRing(buffer.get(), length, writePosition, v, n);
        freshWrites = std::min(length, freshWrites + n);
        readPosition += n;
        if (readPosition >= length)
            readPosition -= length;
    }

    // Beat multiples of the note values 1/64 .. 1/1.
    static constexpr double noteFactors[7] = {0.0625, 0.125, 0.25, 0.5, 1, 2, 4};

    std::unique_ptr<double[]> buffer;
    int length = 0;
    int writePosition = 0;
    int readPosition = 0;
    double sampleRate = 44100;
    double fraction = 0;
    AudioDev::Smoothing::SmootherGeneric<double> timeSmoother;
    PeakLimiter limiter;
    double targetTimeMs = 0;
    double windDownFloor = 0;
    long long zeroRun = 0;
    // Writes since the last clear, counted up to the length: from there on every slot is fresh.
    int freshWrites = 0;
};
