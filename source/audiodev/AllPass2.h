#pragma once

#include <memory>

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
        sampleRate = fs;
        writeIndex = 0;
        readIndex = 0;
        const double capacity = fs * N / 1000;
        size = capacity > 0.0 ? static_cast<int>(capacity) : 0;
        buffer.reset();
        buffer = std::make_unique<double[]>(static_cast<size_t>(size)); // value-initialised: zeroed
        setDelay(delay);
    }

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
            // Longer than the line (or no line yet): hold the longest delay the buffer allows instead
            // of indexing outside it. In-range delays never take this branch.
            whole = size > 0 ? size - 1 : 0;
            fraction = 0.0;
        }
        readIndex = writeIndex - whole;
        if (readIndex < 0)
            readIndex += size;
    }

    void setGain(double g) { gain = g; }

    void process(double& x)
    {
        const int older = readIndex == 0 ? size - 1 : readIndex - 1;
        // Below one sample of delay the newer tap is the input itself, not yet in the buffer.
        const double newer = readIndex == writeIndex ? x : buffer[readIndex];
        const double d = fraction * buffer[older] + (1 - fraction) * newer;
        const double v = x - gain * d;
        buffer[writeIndex] = v;
        if (++readIndex == size)
            readIndex = 0;
        if (++writeIndex == size)
            writeIndex = 0;
        x = gain * v + d;
    }

    int getSize() const { return size; }
    double getDelay() const { return delay; }
    double getGain() const { return gain; }

private:
    std::unique_ptr<double[]> buffer;
    int size = 0;
    int writeIndex = 0;
    int readIndex = 0;
    double gain = 0.6;
    double sampleRate = 44100;
    double delay = 0;
    double fraction = 0;
};

} // namespace AudioDev::ReverbAlgo
