#pragma once

namespace AudioDev::ReverbAlgo
{

// How a reverb's delay lines are sized when the sample rate is set. At full capacity every line
// can take any delay up to its nominal length later on; fitted lines hold just the delay they
// were given before the rate was set, which is all a reverb with fixed delays ever reads.
enum class BufferSizing
{
    fullCapacity,
    fitDelays
};

} // namespace AudioDev::ReverbAlgo
