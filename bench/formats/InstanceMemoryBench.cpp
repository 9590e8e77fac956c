// What one more Velmor costs in memory: instances of the LV2 build made one after another in one lilv
// host, each activated and played for a while (so that its delay lines and tables are touched, as in
// a session), and the process's heap and resident memory read before and after. The first instance
// is left out of the figure: it also brings the framework's shared state into the process, which
// every later instance shares.
//
//   velmor_instance_memory_bench [--bundle PATH] [--instances N]
//
// Prints, at 44.1, 48 and 192 kHz, the heap (malloc'd and mapped blocks) and the resident memory
// that each further instance adds, on average over N (default 8). --bundle measures another build
// of the bundle (an older commit's, say) with the same program.
#include "MusicLikeSignal.h"
#include "formats/Lv2Runner.h"
#include "support/LilvPortDefault.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int blockLength = 256;
constexpr double playSeconds = 4.0;

// Heap in use: small blocks from the arenas and the large ones malloc maps on its own.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

// The host's side of every instance, shared by all of them, so that only the plug-in's own memory
// grows with the count.
struct SharedHost
{
    std::vector<float> in[2], out[2];
    std::vector<float> controls;
    std::vector<std::uint64_t> events = std::vector<std::uint64_t>(8192);
};

LilvInstance* startInstance(const LilvPlugin* plugin, LilvWorld* world, Lv2UridTable& urids, double rate,
                            SharedHost& host, std::vector<float>& controls)
{
    auto& map = urids.map;
    const auto id = [&](const char* u) { return map.map(map.handle, u); };
    LilvInstance* instance = instantiateAsHost(plugin, rate, blockLength, map);
    if (instance == nullptr)
        return nullptr;

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports(plugin);
    int ins = 0, outs = 0;
    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
            lilv_instance_connect_port(instance, p, input ? host.in[ins++ % 2].data() : host.out[outs++ % 2].data());
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            controls[p] = lilvPortDefault(plugin, port);
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        else
        {
            // An empty sequence in, room for one out.
            auto* atom = reinterpret_cast<LV2_Atom*>(host.events.data());
            atom->size = sizeof(LV2_Atom_Sequence_Body);
            atom->type = id(LV2_ATOM__Sequence);
            lilv_instance_connect_port(instance, p, host.events.data());
        }
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(inputClass);
    lilv_instance_activate(instance);
    return instance;
}

void play(LilvInstance* instance, double rate, SharedHost& host)
{
    const auto& music = MusicLikeSignal::at(rate);
    std::size_t position = 0;
    double left[blockLength], right[blockLength];
    const int blocks = int(playSeconds * rate / blockLength);
    for (int b = 0; b < blocks; ++b)
    {
        music.copyLooped(position, left, right, blockLength);
        std::copy(left, left + blockLength, host.in[0].begin());
        std::copy(right, right + blockLength, host.in[1].begin());
        lilv_instance_run(instance, blockLength);
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::string bundle = VELMOR_LV2_BUNDLE;
    int count = 8;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc)
            bundle = argv[++i];
        else if (std::strcmp(argv[i], "--instances") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: velmor_instance_memory_bench [--bundle PATH] [--instances N]\n");
            return 2;
        }
    }
    if (count < 1)
    {
        std::fprintf(stderr, "velmor_instance_memory_bench: --instances needs a whole number above 0\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle(world, bundleNode);
    lilv_node_free(bundleNode);
    LilvNode* uri = lilv_new_uri(world, VELMOR_LV2_URI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "velmor_instance_memory_bench: no Velmor in %s\n", bundle.c_str());
        return 1;
    }

    Lv2UridTable urids;
    SharedHost host;
    for (int c = 0; c < 2; ++c)
    {
        host.in[c].assign(blockLength, 0.0f);
        host.out[c].assign(blockLength, 0.0f);
    }
    const auto numPorts = lilv_plugin_get_num_ports(plugin);

    std::printf("Memory per further instance of the LV2 build (%s), mean of %d, each played %.0f s\n", bundle.c_str(),
                count, playSeconds);
    std::printf("%-10s %14s %14s\n", "rate", "heap MiB", "resident MiB");
    for (const double rate : {44100.0, 48000.0, 192000.0})
    {
        // Every instance keeps its own control values, as a host gives each its own.
        std::vector<std::vector<float>> controls(std::size_t(count) + 1, std::vector<float>(numPorts, 0.0f));
        std::vector<LilvInstance*> instances;
        instances.push_back(startInstance(plugin, world, urids, rate, host, controls[0]));
        if (instances.back() == nullptr)
        {
            std::fprintf(stderr, "velmor_instance_memory_bench: lilv could not instantiate Velmor\n");
            return 1;
        }
        play(instances.back(), rate, host);
        const double heapBefore = heapBytes(), residentBefore = residentBytes();
        for (int i = 1; i <= count; ++i)
        {
            instances.push_back(startInstance(plugin, world, urids, rate, host, controls[std::size_t(i)]));
            if (instances.back() == nullptr)
                return 1;
            play(instances.back(), rate, host);
        }
        const double heap = (heapBytes() - heapBefore) / count, resident = (residentBytes() - residentBefore) / count;
        std::printf("%-10.0f %14.2f %14.2f\n", rate, heap / 1048576.0, resident / 1048576.0);
        for (auto* instance : instances)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }
    lilv_world_free(world);
    return 0;
}
