#pragma once

#include "OscDigital.h"

#include <cmath>

namespace AudioDev::Osc
{

class SineDigital final : public OscDigital
{
public:
    // 2 pi to the precision the modulation was tuned with.
    double waveform(double phase) override { return std::sin(phase * 6.28318530718); }
};

} // namespace AudioDev::Osc
