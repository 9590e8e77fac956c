#pragma once

#include "processor/ParameterIds.h"
#include "processor/ParameterInfo.h"

#include <array>

// How a host that draws its own controls should show a parameter: a range to slide over, a list of
// named choices, or an on/off switch. The framework's formats see every parameter as continuous; the
// LV2 description, whose hosts draw generic controls from it, says what each one really is.
enum class ParameterKind
{
    continuous,
    choice,
    toggle
};

// The ten parameters as hosts see them: identifier, name, unit, range, default, texts and whether
// the host should treat them as meta parameters. One row per parameter, in host index order.
struct ParameterRow
{
    ParameterInfo info;
    bool isMetaParameter = false;
    ParameterKind kind = ParameterKind::continuous;
};

namespace ParameterTable
{
// The note values, feels and flavours as their labels read; an index into each list is the
// parameter's plain value.
inline constexpr std::array<const char*, 7> noteLabels{"1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"};
inline constexpr std::array<const char*, 4> feelLabels{"Straight", "Dotted", "Triplet", "Free"};
inline constexpr std::array<const char*, 5> flavourLabels{"Clean", "Wide", "Long tail", "Psy delay", "Dub"};

inline constexpr int freeFeel = 3;

std::array<ParameterRow, ParameterIds::count> makeRows();
} // namespace ParameterTable
