#pragma once

#include "audiodev/OnePoleBilinear.h"

namespace AudioDev::ReverbAlgo
{
using OnePoleHighPass = OnePoleBilinear<true>;
}
