#pragma once

#include "processor/ParameterManager.h"

// A button that stands for one value of a discrete parameter and selects it when a click is released
// over it (dragging off the button before releasing cancels). It follows the parameter by polling.
class ParameterComponentDiscreteWithButtonDown : public juce::Component
{
public:
    ParameterComponentDiscreteWithButtonDown(ParameterManager& manager, ParameterInfo parameter,
                                             double buttonValue);
    ~ParameterComponentDiscreteWithButtonDown() override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComponentDiscreteWithButtonDown)
};
