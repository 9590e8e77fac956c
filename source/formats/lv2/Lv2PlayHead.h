#pragma once

#include "formats/lv2/Lv2HostFeatures.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>

// What the host said about its transport in this block. LV2 hosts send a time:Position only when the
// tempo or the transport changes, so a block without one shows no position at all; the processor
// then holds the tempo it heard last and leaves the transport as it was.
class Lv2PlayHead : public juce::AudioPlayHead
{
public:
    explicit Lv2PlayHead(const LV2_URID_Map* map);

    // Takes the last time:Position in the block's events, if any. Real-time safe.
    void readBlock(const LV2_Atom_Sequence* events);

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    bool canRead = false;
    LV2_URID atomObject = 0, atomBlank = 0, timePosition = 0, beatsPerMinute = 0, speed = 0;
    Lv2HostFeatures::NumberTypes numbers;
    // A report may give the tempo without the speed, or the speed without the tempo; the part it
    // leaves out keeps what the host said before.
    bool playing = false;
    juce::Optional<PositionInfo> position;
};
