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

    // Moves the sequence on by count values without drawing them: the generator composed with
    // itself by repeated squaring, so any count costs a few dozen multiplications.
    void skip(std::uint64_t count)
    {
        std::uint32_t stepMultiplier = multiplier, stepIncrement = increment;
        std::uint32_t totalMultiplier = 1, totalIncrement = 0;
        for (; count != 0; count >>= 1)
        {
            if (count & 1u)
            {
                totalMultiplier *= stepMultiplier;
                totalIncrement = totalIncrement * stepMultiplier + stepIncrement;
            }
            stepIncrement = (stepMultiplier + 1) * stepIncrement;
            stepMultiplier *= stepMultiplier;
        }
        state = state * totalMultiplier + totalIncrement;
    }

    // 32768 equally likely values from exactly -1 to exactly 1.
    double nextSample() override { return nextInteger() / 32767.0 * 2.0 - 1.0; }

    // The classic C runtime linear congruential generator: integers 0..32767.
    int nextInteger()
    {
        state = state * multiplier + increment;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

private:
    static constexpr std::uint32_t multiplier = 214013u;
    static constexpr std::uint32_t increment = 2531011u;
    std::uint32_t state = 1;
};

} // namespace AudioDev::Noise
