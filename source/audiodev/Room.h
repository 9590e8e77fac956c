#pragma once

#include "audiodev/BufferSizing.h"

namespace AudioDev::ReverbAlgo
{

// Early diffusion of a reverb: what a concrete reverb's createRoom returns.
class Room
{
public:
    virtual ~Room() = default;

    virtual void setSampleRate(double fs) = 0;
    // Takes effect at the next setSampleRate.
    virtual void setBufferSizing(BufferSizing sizing) = 0;
    virtual void process(double& left, double& right) = 0;
    // Zeroes every state once all of them are under the floor, and says whether they now all hold
    // zero; quiet parts of a stage that is not may be zeroed on their own.
    virtual bool snapIfQuiet(double floor) = 0;
    // process over n periods in place; rooms and tails that can share work across a stretch
    // override it with the same result.
    virtual void processBlock(double* left, double* right, int n)
    {
        for (int i = 0; i < n; ++i)
            process(left[i], right[i]);
    }
    virtual void setSize(double percent) = 0;
    virtual void setDiffusion(double percent) = 0;
    virtual void setStereo(int on) = 0;
};

} // namespace AudioDev::ReverbAlgo
