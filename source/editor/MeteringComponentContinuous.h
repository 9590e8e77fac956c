#pragma once

#include "engine/MeterLevelSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A level meter that shows the latest level its source reports, read on every refresh from the
// editor's timer. The source interface lives with the engine, which cannot depend on the GUI.
class MeteringComponentContinuous : public juce::Component
{
public:
    using DataSource = MeterLevelSource;

    MeteringComponentContinuous(DataSource* source, int meterIndex);
    ~MeteringComponentContinuous() override;

    void paint(juce::Graphics& g) override;
    void refresh();

    float getCurrentLevel() const { return currentLevel; }

protected:
    virtual void drawLevel(juce::Graphics& g, float level) = 0;

private:
    DataSource* source;
    int meterIndex;
    float currentLevel = -1.0f; // nothing read yet: draws nothing until the first refresh

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MeteringComponentContinuous)
};
