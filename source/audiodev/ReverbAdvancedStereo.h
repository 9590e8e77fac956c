#pragma once

#include "audiodev/Reverb.h"

namespace AudioDev::ReverbAlgo
{

// The system's reverb: MyRoom into MyTail, set up as a short, dense, bright-cut tail.
class ReverbAdvancedStereo : public Reverb
{
public:
    ReverbAdvancedStereo();

    Room* createRoom() override;
    Tail* createTail() override;

    // Samples held by the room's, the tail's and the pre-delay's lines together (both channels).
    long long bufferSamples() const;
};

} // namespace AudioDev::ReverbAlgo
