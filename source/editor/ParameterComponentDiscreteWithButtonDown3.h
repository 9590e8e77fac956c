#pragma once

#include "processor/ParameterManager.h"

// A button that stands for one value of a discrete parameter. Releasing a click over it selects that
// value, or, when the value is already selected, goes back to the parameter's value 0, so a row of
// these works as "at most one lit" with 0 meaning none. Dragging off before releasing cancels.
class ParameterComponentDiscreteWithButtonDown3 : public juce::Component
{
public:
    ParameterComponentDiscreteWithButtonDown3(ParameterManager& manager, ParameterInfo parameter,
                                              double buttonValue);
    ~ParameterComponentDiscreteWithButtonDown3() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void refresh();
    bool isSelected() const;

protected:
    virtual void drawFrame(juce::Graphics& g, int state) = 0;

    float currentValue = 0.0f;
    double buttonValue;
    ParameterManager& manager;
    ParameterInfo parameter;

private:
    float clampedToRange(float value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComponentDiscreteWithButtonDown3)
};
