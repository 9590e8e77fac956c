#pragma once

#include <lilv/lilv.h>

// What a host puts on a control port before anyone moves it: the default the plug-in's description
// gives, or 0 where it gives none. Every lilv host here (the tests' and the benchmarks') starts its
// controls this way.
inline float lilvPortDefault(const LilvPlugin* plugin, const LilvPort* port)
{
    LilvNode* def = nullptr;
    lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
    const float value = def != nullptr ? lilv_node_as_float(def) : 0.0f;
    lilv_node_free(def);
    return value;
}
