#pragma once

#include "audiodev/StereoPair.h"

#include <initializer_list>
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
        length = static_cast<int>(fs * capacityFactor);
        buffer.reset(); // free first so two full buffers never coexist
        buffer = std::make_unique<double[]>(static_cast<size_t>(length));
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
    void processBlock(double* x, int n)
    {
        int whole = writePosition - readPosition;
        if (whole < 0)
            whole += length;
        if (!(whole >= n && n < length && n <= maxBlock))
        {
            for (int i = 0; i < n; ++i)
                process(x[i]);
            return;
        }
        double y[maxBlock];
        int r = readPosition;
        for (int i = 0; i < n; ++i)
        {
            const int older = r == 0 ? length - 1 : r - 1;
            y[i] = fraction * buffer[older] + (1 - fraction) * buffer[r];
            if (++r == length)
                r = 0;
        }
        int w = writePosition;
        for (int i = 0; i < n; ++i)
        {
            buffer[w] = y[i] * feedback + x[i];
            x[i] = y[i];
            if (++w == length)
                w = 0;
        }
        readPosition = r;
        writePosition = w;
    }

    // Moves the read position; callers that modulate the time call this every sample.
    void setDelayMs(double ms)
    {
        delayMs = ms;
        position();
    }

    void setFeedback(double gain) { feedback = gain; }

    // setDelayMs and process on two lines that are sized, set and advanced alike (the two channels
    // of one owner, so their positions always agree): the positions are worked out once for both,
    // and each line's sample comes out bit for bit as its own calls would give it.
    static void processPairAt(Delay& a, Delay& b, double ms, double& xa, double& xb)
    {
        a.setDelayMs(ms);
        b.delayMs = ms;
        b.readPosition = a.readPosition;
        b.fraction = a.fraction;
        const int older = a.readPosition == 0 ? a.length - 1 : a.readPosition - 1;
        const bool inputIsNewer = a.readPosition == a.writePosition;
        const StereoPair newer = inputIsNewer
                                     ? StereoPair::of(xa, xb)
                                     : StereoPair::of(a.buffer[a.readPosition], b.buffer[a.readPosition]);
        const StereoPair y = StereoPair::both(a.fraction) * StereoPair::of(a.buffer[older], b.buffer[older]) +
                             StereoPair::both(1 - a.fraction) * newer;
        const StereoPair written = y * StereoPair::of(a.feedback, b.feedback) + StereoPair::of(xa, xb);
        a.buffer[a.writePosition] = written.left();
        b.buffer[a.writePosition] = written.right();
        xa = y.left();
        xb = y.right();
        for (Delay* line : {&a, &b})
        {
            if (++line->readPosition == line->length)
                line->readPosition = 0;
            if (++line->writePosition == line->length)
                line->writePosition = 0;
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
