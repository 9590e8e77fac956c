#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One LV2 plug-in instance run block by block through lilv, as a host runs it: every feature a host
// commonly offers (URID map, options with the block lengths, bounded block length), control ports
// set by symbol between blocks, separate input and output buffers. Everything is allocated when it
// is made.
// URIs mapped to integers, as a host's URID map does.
struct Lv2UridTable
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri)
                     {
                         auto& table = static_cast<Lv2UridTable*>(h)->ids;
                         return table.emplace(uri, LV2_URID(table.size() + 1)).first->second;
                     }};
};

// The size of the atom sequences the runners offer (options say so), in bytes.
constexpr std::int32_t lv2SequenceSize = 1 << 16;

// The plug-in instantiated with the features every runner here offers: the URID map, options with
// the block lengths (up to maxBlock) and a bounded block length. Null when lilv cannot.
LilvInstance* instantiateAsHost(const LilvPlugin* plugin, double sampleRate, int maxBlock, LV2_URID_Map& map);

class Lv2Runner
{
public:
    Lv2Runner(const std::string& bundle, const std::string& uri, double sampleRate, int maxBlock);
    ~Lv2Runner();
    Lv2Runner(const Lv2Runner&) = delete;
    Lv2Runner& operator=(const Lv2Runner&) = delete;

    bool isReady() const { return instance != nullptr; }
    const std::string& error() const { return problem; }

    // The control input of this symbol, or nullptr when the plug-in has none.
    float* control(const std::string& symbol);

    float* input(int channel) { return in[channel].data(); }
    const float* output(int channel) const { return out[channel].data(); }
    void run(int numFrames);

private:
    std::string problem;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::unique_ptr<Lv2UridTable> urids = std::make_unique<Lv2UridTable>();
    std::vector<float> controls;
    std::map<std::string, std::size_t> controlBySymbol;
    std::vector<float> in[2], out[2];
    std::vector<std::uint64_t> eventsIn, eventsOut;
    std::vector<std::size_t> eventOutputs;
};
