/*
 * Seeds a new generator from the calendar time, cut to 32 bits.
 */
#include "Noise.h"

#include <ctime>

namespace AudioDev::Noise
{

Noise::Noise()
{
    seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

} // namespace AudioDev::Noise
