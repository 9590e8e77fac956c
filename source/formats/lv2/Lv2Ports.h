#pragma once

#include "processor/ParameterIds.h"

#include <cstdint>

// The LV2 plug-in's ports, in index order, as the description declares them and as the plug-in and
// its UI address them. The parameters come first, so a parameter's port index is its host index.
namespace Lv2Ports
{
inline constexpr std::uint32_t firstParameter = 0;
inline constexpr std::uint32_t numParameters = ParameterIds::count;
inline constexpr std::uint32_t audioInLeft = numParameters;
inline constexpr std::uint32_t audioInRight = audioInLeft + 1;
inline constexpr std::uint32_t audioOutLeft = audioInRight + 1;
inline constexpr std::uint32_t audioOutRight = audioOutLeft + 1;
// time:Position reports from the host (tempo and transport).
inline constexpr std::uint32_t events = audioOutRight + 1;
// The editor's two meters (dry, then wet), on the 0..1 scale they are drawn on.
inline constexpr std::uint32_t dryLevel = events + 1;
inline constexpr std::uint32_t wetLevel = dryLevel + 1;
inline constexpr std::uint32_t latency = wetLevel + 1;
// The host's bypass switch (lv2:enabled: 1 plays, 0 bypasses). It came after the others, so that
// sessions and presets saved before it reopen with every port where it was.
inline constexpr std::uint32_t enabled = latency + 1;
inline constexpr std::uint32_t count = enabled + 1;

inline constexpr int numMeters = 2;

inline constexpr bool isParameter(std::uint32_t port)
{
    return port < firstParameter + numParameters;
}

inline constexpr bool isMeter(std::uint32_t port)
{
    return port == dryLevel || port == wetLevel;
}

inline constexpr int meterIndexOf(std::uint32_t port)
{
    return int(port - dryLevel);
}
} // namespace Lv2Ports
