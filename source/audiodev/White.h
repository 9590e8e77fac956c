/*
 * White adds only a sample-rate setter that ignores the rate.
 */
#pragma once

#include "Noise.h"

namespace AudioDev::Noise
{

class White final : public Noise
{
public:
    void setSampleRate(double) override {}
};

} // namespace AudioDev::Noise
