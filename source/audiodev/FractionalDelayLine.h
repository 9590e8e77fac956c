#pragma once

#include <memory>

namespace AudioDev::ReverbAlgo
{

// One second of delay with a fractional read by linear interpolation. Used for the reverb's
// pre-delay and inside every tail stage.
struct FractionalDelayLine
{
    void setSampleRate(double fs);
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
        const int older = readIndex == 0 ? size - 1 : readIndex - 1;
        // Below one sample of delay the newer tap is the input itself, not yet in the buffer.
        const double newer = readIndex == writeIndex ? x : buffer[readIndex];
        const double d = fraction * buffer[older] + (1 - fraction) * newer;
        buffer[writeIndex] = x;
        if (++readIndex == size)
            readIndex = 0;
        if (++writeIndex == size)
            writeIndex = 0;
        x = d;
    }

    int getSize() const { return size; }
    double getDelay() const { return delay; }

private:
    std::unique_ptr<double[]> buffer;
    int size = 0;
    int writeIndex = 0;
    int readIndex = 0;
    double sampleRate = 44100;
    double delay = 0;
    double fraction = 0;
};

} // namespace AudioDev::ReverbAlgo
