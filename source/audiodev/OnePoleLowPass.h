#pragma once

#include "audiodev/OnePoleBilinear.h"

namespace AudioDev::ReverbAlgo
{
using OnePoleLowPass = OnePoleBilinear<false>;
}
