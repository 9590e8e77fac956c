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
};

} // namespace AudioDev::ReverbAlgo
