/*
 * Hosts an external LV2 delay through lilv so that benchmarks can time it as a peer. Construction
 * runs in a fixed order: find and instantiate the plug-in, connect every port to buffers owned by
 * this object, write the settings, activate, then run silence until the plug-in reports allocated
 * memory. After that, run() copies audio through the connected buffers, while setControl() and
 * control() use the same array of floats that the control ports point at. A failed step leaves its
 * message in problem instead of throwing.
 */
#include "LspArtisticDelay.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <iterator>

// The one feature the plug-in requires: URIs mapped to stable integers.
struct LspArtisticDelay::UridMap
{
    // An entry's position plus one is its integer, so entries must never be removed or reordered.
    std::vector<std::string> uris;
    // The handle is this object's own address, so the map must stay where it was created; the
    // owner keeps it on the heap.
    LV2_URID_Map map{this, &UridMap::lookup};
    LV2_Feature feature{LV2_URID__map, &map};

    // Returns the same integer for the same text, adding unknown URIs at the end. The first URI
    // gets 1 on both paths (size 1 after adding, index 0 + 1 when found again), which keeps 0
    // free, since LV2 reserves it for "no mapping".
    static LV2_URID lookup(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<UridMap*>(handle);
        auto found = std::find(self->uris.begin(), self->uris.end(), uri);
        if (found == self->uris.end())
        {
            self->uris.emplace_back(uri);
            return static_cast<LV2_URID>(self->uris.size());
        }
        return static_cast<LV2_URID>(found - self->uris.begin() + 1);
    }
};

namespace
{
// Two lines, as a stereo delay uses them: 375 ms (the engine benchmark's 1/8 dotted at 120 bpm)
// and 250 ms, each feeding back on itself at half gain, both band-limited and equalised. Every
// benchmark against the peer takes these, and settingsText() states them beside its figures.
const struct
{
    const char* index;
    float seconds;
} lines[] = {{"0", 0.375f}, {"1", 0.25f}};
constexpr float feedbackGain = 0.5f;
constexpr float lowCutHz = 100, highCutHz = 8000;
constexpr float eqBass = 1.4f, eqPresence = 0.8f, eqTreble = 0.7f;
} // namespace

std::string LspArtisticDelay::settingsText()
{
    std::string text = "LSP Artistic Delay (stereo, LV2):";
    char part[256];
    for (const auto& line : lines)
    {
        std::snprintf(part, sizeof part, " line %s %.0f ms%s", line.index, line.seconds * 1000.0,
                      &line == &lines[std::size(lines) - 1] ? "" : ",");
        text += part;
    }
    std::snprintf(part, sizeof part,
                  "; each feeds back on itself (gain %.2f, one line's time), low cut %.0f Hz, high cut %.0f Hz, "
                  "EQ on (bass %.2f, presence %.2f, treble %.2f); other ports at their defaults",
                  double(feedbackGain), double(lowCutHz), double(highCutHz), double(eqBass), double(eqPresence),
                  double(eqTreble));
    return text + part;
}

LspArtisticDelay::LspArtisticDelay(double sampleRate, int maxBlockSize) : urids(std::make_unique<UridMap>())
{
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* pluginUri = lilv_new_uri(world, uri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    lilv_node_free(pluginUri);
    if (plugin == nullptr)
    {
        problem = std::string(uri) + " is not installed (Debian package lsp-plugins-lv2)";
        return;
    }
    // LV2 expects the feature list to end with a null pointer.
    const LV2_Feature* features[] = {&urids->feature, nullptr};
    instance = lilv_plugin_instantiate(plugin, sampleRate, features);
    if (instance == nullptr)
    {
        problem = "lilv could not instantiate the plug-in";
        return;
    }
    // Must come before the setControl() calls: it sizes the control array and fills in the
    // defaults, which would otherwise overwrite the settings.
    connectPorts(maxBlockSize);

    for (const auto& line : lines)
    {
        // Port symbols end in the line's index, so line "0" sets "on0", "dadd0" and so on. The
        // delay and its feedback get the same time.
        const std::string n = line.index;
        setControl(("on" + n).c_str(), 1);
        setControl(("dadd" + n).c_str(), line.seconds);
        setControl(("fbe" + n).c_str(), 1);
        setControl(("fbg" + n).c_str(), feedbackGain);
        setControl(("fbadd" + n).c_str(), line.seconds);
        setControl(("lc" + n).c_str(), 1);
        setControl(("flc" + n).c_str(), lowCutHz);
        setControl(("hc" + n).c_str(), 1);
        setControl(("fhc" + n).c_str(), highCutHz);
        setControl(("eq" + n).c_str(), 1);
        setControl(("fbb" + n).c_str(), eqBass);
        setControl(("fbp" + n).c_str(), eqPresence);
        setControl(("fbt" + n).c_str(), eqTreble);
    }
    lilv_instance_activate(instance);

    // The plug-in allocates its lines on a thread of its own after the first run has seen the
    // settings; until then it passes only the dry signal, which would flatter its figures.
    std::vector<float> silence(static_cast<std::size_t>(maxBlockSize), 0.0f);
    // Waits at least 3 s in all (300 pauses of 10 ms) before giving up. The negated comparison
    // also holds for the NaN that control() returns for an unknown symbol, so a missing port ends
    // in the error below.
    for (int attempt = 0; attempt < 300 && !(control("memuse") > 0); ++attempt)
    {
        // run() works in place and has overwritten the buffer with output, so it is cleared before
        // each attempt.
        std::fill(silence.begin(), silence.end(), 0.0f);
        std::vector<float> right = silence;
        run(silence.data(), right.data(), maxBlockSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!(control("memuse") > 0))
        problem = "the plug-in never allocated its delay lines";
}

// The instance goes before the world it was created from. The URID map and port buffers are
// members, so they outlive both calls.
LspArtisticDelay::~LspArtisticDelay()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    if (world != nullptr)
        lilv_world_free(world);
}

// The plug-in keeps the raw pointers handed out here, so none of these vectors may be resized
// while the instance lives.
void LspArtisticDelay::connectPorts(int maxBlockSize)
{
    const auto block = static_cast<std::size_t>(maxBlockSize);
    inLeft.assign(block, 0.0f);
    inRight.assign(block, 0.0f);
    outLeft.assign(block, 0.0f);
    outRight.assign(block, 0.0f);
    // The UI ports want at least 128 kB; the input stays an empty sequence.
    atomIn.assign(1 << 17, 0);
    atomOut.assign(1 << 17, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
    // An atom's size leaves out its own header, so a sequence holding only its body struct has no
    // events.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->atom.type = urids->map.map(urids.get(), LV2_ATOM__Sequence);

    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    controls.assign(numPorts, 0.0f);
    std::vector<float> minima(numPorts), maxima(numPorts), defaults(numPorts);
    lilv_plugin_get_port_ranges_float(plugin, minima.data(), maxima.data(), defaults.data());

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    int audioInputs = 0, audioOutputs = 0;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            // Ports are taken in index order: the first of each direction is left, any later one
            // right.
            float* buffer = isInput ? (audioInputs++ == 0 ? inLeft.data() : inRight.data())
                                    : (audioOutputs++ == 0 ? outLeft.data() : outRight.data());
            lilv_instance_connect_port(instance, i, buffer);
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            // lilv reports NaN for a port without a default. Output controls get a slot here too,
            // which is how control() can read values the plug-in writes.
            controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            lilv_instance_connect_port(instance, i, isInput ? atomIn.data() : atomOut.data());
            hasAtomOut = hasAtomOut || !isInput;
        }
    }
    for (LilvNode* node : {audioClass, controlClass, inputClass, atomClass})
        lilv_node_free(node);
}

// Only stores the value; the plug-in reads it through the connected pointer on its next run.
void LspArtisticDelay::setControl(const char* symbol, float value)
{
    LilvNode* name = lilv_new_string(world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name);
    lilv_node_free(name);
    if (port != nullptr)
        controls[lilv_port_get_index(plugin, port)] = value;
    else
        problem = std::string("no control port ") + symbol;
}

void LspArtisticDelay::run(float* left, float* right, int numFrames)
{
    run(left, right, left, right, numFrames);
}

// numFrames must not exceed the maxBlockSize given at construction, which fixed the buffer
// lengths. Input is copied in before the run and output copied out after it, so the source and
// destination may be the same arrays.
void LspArtisticDelay::run(const float* left, const float* right, float* toLeft, float* toRight, int numFrames)
{
    const auto n = static_cast<std::size_t>(numFrames);
    std::copy(left, left + n, inLeft.begin());
    std::copy(right, right + n, inRight.begin());
    if (hasAtomOut)
    {
        // The host hands an output sequence its capacity before every run.
        auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
        // The plug-in replaces this size with that of what it wrote, hence the reset. The capacity
        // excludes the 8-byte header: 131072 - 8 = 131064.
        out->size = static_cast<uint32_t>(atomOut.size() - sizeof(LV2_Atom));
    }
    lilv_instance_run(instance, static_cast<uint32_t>(numFrames));
    std::copy(outLeft.begin(), outLeft.begin() + static_cast<std::ptrdiff_t>(n), toLeft);
    std::copy(outRight.begin(), outRight.begin() + static_cast<std::ptrdiff_t>(n), toRight);
}

// Gives NaN when the plug-in was not found or has no such symbol, so callers need comparisons that
// treat NaN as failure.
float LspArtisticDelay::control(const char* symbol) const
{
    LilvNode* name = lilv_new_string(world, symbol);
    const LilvPort* port = plugin != nullptr ? lilv_plugin_get_port_by_symbol(plugin, name) : nullptr;
    lilv_node_free(name);
    return port != nullptr ? controls[lilv_port_get_index(plugin, port)] : std::nanf("");
}
