#pragma once

// What a level meter reads: 0 is the bottom of the meter, 1 the top. Called from the editor's
// timer while the audio thread runs, so implementations read their levels without locks.
class MeterLevelSource
{
public:
    virtual ~MeterLevelSource() = default;
    virtual float getMeterLevel(int meterIndex) const = 0;
};
