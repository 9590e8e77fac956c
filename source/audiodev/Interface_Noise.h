#pragma once

namespace AudioDev::Noise
{

// A noise source produces one sample per call. Coloured sources need the sample rate for their
// filters, hence the second operation; white noise has no use for it.
class Interface_Noise
{
public:
    virtual ~Interface_Noise() = default;
    virtual double nextSample() = 0;
    virtual void setSampleRate(double fs) = 0;
};

} // namespace AudioDev::Noise
