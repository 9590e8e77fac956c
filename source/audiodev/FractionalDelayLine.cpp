/*
 * Allocates the line's buffer and restarts it silent, keeping the delay in milliseconds.
 */
#include "audiodev/FractionalDelayLine.h"

namespace AudioDev::ReverbAlgo
{

void FractionalDelayLine::setSampleRate(double fs)
{
    allocate(fs, fs > 0.0 ? static_cast<int>(fs) : 0);
}

void FractionalDelayLine::allocateForCurrentDelay(double fs)
{
    const double n = delay * 0.001 * fs;
    // 1 ms at 44100 Hz gives n = 44.1, so 46 slots.
    allocate(fs, (n >= 0.0 ? static_cast<int>(n) : 0) + 2);
}

void FractionalDelayLine::allocate(double fs, int numSamples)
{
    sampleRate = fs;
    writeIndex = 0;
    readIndex = 0;
    size = numSamples;
    buffer.reset();
    buffer = std::make_unique<double[]>(static_cast<size_t>(size)); // value-initialised: zeroed
    // Comes last: it derives readIndex and fraction from the fields set above.
    setDelay(delay);
}

} // namespace AudioDev::ReverbAlgo
