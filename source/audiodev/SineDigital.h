#pragma once

#include "FastMath.h"
#include "OscDigital.h"

#include <cmath>

namespace AudioDev::Osc
{

class SineDigital final : public OscDigital
{
public:
    // 2 pi to the precision the modulation was tuned with.
    double waveform(double phase) override
    {
        const double angle = phase * 6.28318530718;
        return fastSine ? FastMath::sin(angle) : std::sin(angle);
    }

    // Takes the sine from FastMath (within 2.5e-16 of the library's) instead of the library.
    void setFastSine(bool on) { fastSine = on; }

private:
    bool fastSine = false;
};

} // namespace AudioDev::Osc
