#include "audiodev/ReverbAdvancedStereo.h"

#include "audiodev/MyRoom.h"
#include "audiodev/MyTail.h"

namespace AudioDev::ReverbAlgo
{

ReverbAdvancedStereo::ReverbAdvancedStereo()
{
    // The factories are called here rather than in the base constructor, where the overrides are
    // not yet reachable.
    room.reset(createRoom());
    tail.reset(createTail());

    // Full-size room: the base delays as they are, not through the 10..100 % mapping of setSize.
    auto* myRoom = dynamic_cast<MyRoom*>(room.get());
    if (myRoom != nullptr)
        myRoom->setScale(100);
    tail->setDecay(75);
    width = 1.0;
    tail->setHighCut(5000);
    tail->setLowCut(320);
    if (myRoom != nullptr)
        myRoom->setAllPassGains(0.7);
    room->setStereo(1);
    preDelay = 0;
}

long long ReverbAdvancedStereo::bufferSamples() const
{
    long long samples = preDelayLeft.getSize() + preDelayRight.getSize();
    if (const auto* myRoom = dynamic_cast<const MyRoom*>(room.get()))
        for (int i = 0; i < MyRoom::stages; ++i)
            samples += myRoom->leftStage(i).getSize() + myRoom->rightStage(i).getSize();
    if (const auto* myTail = dynamic_cast<const MyTail*>(tail.get()))
        for (const auto* channel : {&myTail->left(), &myTail->right()})
            for (const auto& stage : channel->stages)
                samples += stage.allPassA.getSize() + stage.allPassB.getSize() + stage.delay.getSize();
    return samples;
}

Room* ReverbAdvancedStereo::createRoom()
{
    return new MyRoom();
}

Tail* ReverbAdvancedStereo::createTail()
{
    return new MyTail();
}

} // namespace AudioDev::ReverbAlgo
