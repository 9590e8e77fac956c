#pragma once

#include "audiodev/BufferSizing.h"
#include "audiodev/FractionalDelayLine.h"

namespace AudioDev::ReverbAlgo
{

// Schroeder all-pass, (g + z^-D) / (1 + g z^-D), with a fractional delay D read by linear
// interpolation. N is the longest delay the line can hold, in milliseconds.
template <int N> class AllPass2
{
public:
    AllPass2() = default;
    virtual ~AllPass2() = default;

    // Allocates here and nowhere else, so a reverb only touches the heap when the host rate changes.
    virtual void setSampleRate(double fs)
    {
        if (sizing == BufferSizing::fitDelays)
        {
            line.allocateForCurrentDelay(fs);
            return;
        }
        const double capacity = fs * N / 1000;
        line.allocate(fs, capacity > 0.0 ? static_cast<int>(capacity) : 0);
    }

    // Takes effect at the next setSampleRate.
    void setBufferSizing(BufferSizing newSizing) { sizing = newSizing; }

    void setDelay(double ms) { line.setDelay(ms); }
    void setGain(double g) { gain = g; }

    void process(double& x)
    {
        const double d = line.read(x);
        const double v = x - gain * d;
        line.writeAndAdvance(v);
        x = gain * v + d;
    }

    // process over n periods (at most FractionalDelayLine::maxBlock). When the delay spans the
    // stretch, its taps are read first, the arithmetic runs over the stretch and the line is
    // written afterwards, each period computed exactly as process computes it.
    void processBlock(double* x, int n)
    {
        if (!line.canReadAhead(n))
        {
            for (int i = 0; i < n; ++i)
                process(x[i]);
            return;
        }
        double d[FractionalDelayLine::maxBlock], v[FractionalDelayLine::maxBlock];
        line.readAhead(d, n);
        for (int i = 0; i < n; ++i)
        {
            v[i] = x[i] - gain * d[i];
            x[i] = gain * v[i] + d[i];
        }
        line.writeAndAdvance(v, n);
    }

    // process on the two channels of a symmetric owner (same delay, gain and history positions).
    static void processPair(AllPass2& a, AllPass2& b, StereoPair& x)
    {
        const StereoPair g = StereoPair::both(a.gain);
        const StereoPair d = FractionalDelayLine::readPair(a.line, b.line, x);
        const StereoPair v = x - g * d;
        FractionalDelayLine::writeAndAdvancePair(a.line, b.line, v);
        x = g * v + d;
    }

    bool snapIfQuiet(double floor) { return line.snapIfQuiet(floor); }

    int getSize() const { return line.getSize(); }
    double getDelay() const { return line.getDelay(); }
    double getGain() const { return gain; }

private:
    FractionalDelayLine line;
    double gain = 0.6;
    BufferSizing sizing = BufferSizing::fullCapacity;
};

} // namespace AudioDev::ReverbAlgo
