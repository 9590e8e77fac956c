#pragma once

#include "Interface_Noise.h"

#include <cstdint>

namespace AudioDev::Noise
{

// Uniform noise from a generator owned by each instance, so that two sources never disturb each
// other's sequences and a render can be repeated bit for bit after seed().
class Noise : public Interface_Noise
{
public:
    // Seeded from the calendar time, so two plug-in instances started apart do not hiss alike.
    Noise();

    void seed(std::uint32_t value) { state = value; }

    // 32768 equally likely values from exactly -1 to exactly 1.
    double nextSample() override { return nextInteger() / 32767.0 * 2.0 - 1.0; }

    // The classic C runtime linear congruential generator: integers 0..32767.
    int nextInteger()
    {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t state = 1;
};

} // namespace AudioDev::Noise
