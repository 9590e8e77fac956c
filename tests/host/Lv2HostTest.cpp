// The LV2 bundle as an LV2 host sees it: its description read by lilv, and audio run through it by a
// lilv host program that sets control ports, as LV2 hosts do. Where the sound matters it is compared
// with velmor-render given the same settings: the two must agree to the last bit.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include "host/PluginPaths.h"
#include "support/BypassFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string bundlePath = velmor::hosttest::pluginPath("VELMOR_LV2_BUNDLE", VELMOR_LV2_BUNDLE) + "/";
const std::string rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

struct World
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
    LilvNode* uri = lilv_new_uri(world, VELMOR_LV2_URI);
    const LilvPlugin* plugin = nullptr;
    std::vector<LilvNode*> nodes;

    World()
    {
        lilv_world_load_bundle(world, bundle);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    }
    ~World()
    {
        for (auto* node : nodes)
            lilv_node_free(node);
        lilv_node_free(uri);
        lilv_node_free(bundle);
        lilv_world_free(world);
    }
    const LilvNode* node(const std::string& uriText)
    {
        nodes.push_back(lilv_new_uri(world, uriText.c_str()));
        return nodes.back();
    }
    const LilvPort* port(const char* symbol)
    {
        LilvNode* name = lilv_new_string(world, symbol);
        const LilvPort* found = lilv_plugin_get_port_by_symbol(plugin, name);
        lilv_node_free(name);
        return found;
    }
    bool has(const LilvPort* port, const std::string& property)
    {
        return lilv_port_has_property(plugin, port, node(property));
    }
};

std::filesystem::path tempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("velmor-lv2-" + std::to_string(::getpid()) + "-" + name);
}

void writeFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
               int sampleRate = 48000)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, interleaved.data(), sf_count_t(interleaved.size()) / channels);
    sf_close(file);
}

void writeImpulse(const std::filesystem::path& path, int frames)
{
    std::vector<float> samples(size_t(frames) * 2, 0.0f);
    samples[0] = samples[1] = 1.0f;
    writeFile(path, samples, 2);
}

// A short burst of noise, then silence for the repeats: enough to show any setting in the sound.
void writeBurst(const std::filesystem::path& path, int frames)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> samples(size_t(frames) * 2, 0.0f);
    for (size_t i = 0; i < 2 * 4800; ++i)
        samples[i] = noise(random);
    writeFile(path, samples, 2);
}

std::vector<float> readAll(const std::filesystem::path& path, int* sampleRate = nullptr)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    if (sampleRate != nullptr)
        *sampleRate = info.samplerate;
    return samples;
}

std::vector<float> channelOf(const std::vector<float>& interleaved, int channel)
{
    std::vector<float> out;
    for (size_t i = size_t(channel); i < interleaved.size(); i += 2)
        out.push_back(interleaved[i]);
    return out;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runHost(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& arguments)
{
    return run(std::string(VELMOR_LV2_HOST) + " '" + bundlePath + "' '" + VELMOR_LV2_URI + "' '" + in.string() +
               "' '" + out.string() + "' " + arguments);
}

int runRender(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& arguments)
{
    return run(std::string(VELMOR_RENDER) + " --quiet --tail 0 " + arguments + " '" + in.string() + "' '" +
               out.string() + "'");
}

int firstNonZero(const std::vector<float>& samples, float threshold = 0.0f)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold)
            return int(i);
    return -1;
}

// The settings used wherever a state must carry a sound: every parameter away from its default.
const char* const dubSettings[][2] = {
    {"delayTimeId", "5"},    {"delayTimeMsId", "375"},   {"delayFeelId", "3"},     {"delayFeedbackId", "80"},
    {"delayPingPongId", "1"}, {"delayFlavorId", "4"},    {"delayDuckingId", "25"}, {"delayDryOutId", "50"},
    {"delayWetOutId", "150"}, {"backgroundThemeId", "0"},
};

std::string asPorts(const char* const (&settings)[10][2])
{
    std::string text;
    for (const auto& setting : settings)
        text += std::string(setting[0]) + "=" + setting[1] + " ";
    return text;
}

std::string asRenderSettings(const char* const (&settings)[10][2])
{
    std::string text;
    for (const auto& setting : settings)
        text += std::string("--set ") + setting[0] + "=" + setting[1] + " ";
    return text;
}

struct Files
{
    std::vector<std::filesystem::path> paths;
    std::filesystem::path operator()(const std::string& name)
    {
        paths.push_back(tempPath(name));
        return paths.back();
    }
    ~Files()
    {
        for (const auto& path : paths)
            std::filesystem::remove_all(path);
    }
};
} // namespace

// Every parameter is a control port a host can show: its identifier as symbol, its name, its range
// and default in its own units, and what kind of control it is.
TEST(Lv2Bundle, EveryParameterIsAControlPort)
{
    World w;
    ASSERT_NE(w.plugin, nullptr) << "bundle " << bundlePath;

    struct Expected
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* unit;
        std::vector<std::string> properties;
        std::vector<std::string> labels;
    };
    const std::string integer = LV2_CORE__integer, enumeration = LV2_CORE__enumeration, toggled = LV2_CORE__toggled,
                      logarithmic = LV2_PORT_PROPS__logarithmic;
    const Expected expected[] = {
        {"delayTimeId", "Delay Time - Sync", 0, 6, 3, nullptr, {integer, enumeration},
         {"1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1/1"}},
        {"delayTimeMsId", "Delay Time - MS", 0, 2500, 250, LV2_UNITS__ms, {}, {}},
        {"delayFeelId", "Delay Mode", 0, 3, 1, nullptr, {integer, enumeration}, {"Straight", "Dotted", "Triplet", "Free"}},
        {"delayFeedbackId", "Feedback", 0, 100, 50, LV2_UNITS__pc, {integer}, {}},
        {"delayPingPongId", "Ping-Pong", 0, 1, 0, nullptr, {toggled}, {"Off", "On"}},
        {"delayFlavorId", "Flavor", 0, 4, 1, nullptr, {integer, enumeration},
         {"Clean", "Wide", "Long tail", "Psy delay", "Dub"}},
        {"delayDuckingId", "Ducker", 0, 100, 0, LV2_UNITS__pc, {integer}, {}},
        {"delayDryOutId", "Dry/Out", 0, 200, 100, LV2_UNITS__pc, {integer}, {}},
        {"delayWetOutId", "Wet/Out", 0, 200, 100, LV2_UNITS__pc, {integer}, {}},
        {"backgroundThemeId", "Background Theme", 0, 1, 1, nullptr, {integer, enumeration}, {"Light", "Dark"}},
    };

    uint32_t index = 0;
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.symbol);
        const LilvPort* port = w.port(e.symbol);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(lilv_port_get_index(w.plugin, port), index++);
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__ControlPort)));
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__InputPort)));
        LilvNode* name = lilv_port_get_name(w.plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), e.name);
        lilv_node_free(name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(w.plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        EXPECT_EQ(lilv_node_as_float(def), e.defaultValue);
        EXPECT_EQ(lilv_node_as_float(min), e.minimum);
        EXPECT_EQ(lilv_node_as_float(max), e.maximum);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        LilvNodes* units = lilv_port_get_value(w.plugin, port, w.node(LV2_UNITS__unit));
        EXPECT_EQ(units != nullptr && lilv_nodes_size(units) == 1
                      ? std::string(lilv_node_as_uri(lilv_nodes_get_first(units)))
                      : std::string(),
                  e.unit != nullptr ? e.unit : "");
        lilv_nodes_free(units);

        for (const auto& property : {integer, enumeration, toggled, logarithmic})
        {
            const bool wanted = std::find(e.properties.begin(), e.properties.end(), property) != e.properties.end();
            EXPECT_EQ(w.has(port, property), wanted) << property;
        }

        std::map<float, std::string> labels;
        LilvScalePoints* points = lilv_port_get_scale_points(w.plugin, port);
        LILV_FOREACH(scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            labels[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        std::vector<std::string> inOrder;
        for (const auto& [value, label] : labels)
            inOrder.push_back(label);
        EXPECT_EQ(inOrder, e.labels);
    }
}

// Audio, the meters, the latency and the transport input; and nothing a host must offer.
TEST(Lv2Bundle, OtherPortsAndNoRequiredFeatures)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, w.node(LV2_CORE__AudioPort), w.node(LV2_CORE__InputPort),
                                                 nullptr),
              2u);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, w.node(LV2_CORE__AudioPort), w.node(LV2_CORE__OutputPort),
                                                 nullptr),
              2u);
    for (const char* meter : {"dryLevel", "wetLevel"})
    {
        const LilvPort* port = w.port(meter);
        ASSERT_NE(port, nullptr) << meter;
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__OutputPort)));
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__ControlPort)));
    }
    EXPECT_TRUE(lilv_plugin_has_latency(w.plugin));

    // The audio ports pair into the plug-in's main stereo input and output, left and right named.
    struct AudioPort
    {
        const char* symbol;
        const char* group;
        const char* designation;
    };
    const AudioPort audioPorts[] = {{"in_left", LV2_PORT_GROUPS__mainInput, LV2_PORT_GROUPS__left},
                                    {"in_right", LV2_PORT_GROUPS__mainInput, LV2_PORT_GROUPS__right},
                                    {"out_left", LV2_PORT_GROUPS__mainOutput, LV2_PORT_GROUPS__left},
                                    {"out_right", LV2_PORT_GROUPS__mainOutput, LV2_PORT_GROUPS__right}};
    for (const auto& a : audioPorts)
    {
        SCOPED_TRACE(a.symbol);
        const LilvPort* port = w.port(a.symbol);
        ASSERT_NE(port, nullptr);
        LilvNodes* mainGroup = lilv_plugin_get_value(w.plugin, w.node(a.group));
        LilvNodes* group = lilv_port_get_value(w.plugin, port, w.node(LV2_PORT_GROUPS__group));
        ASSERT_EQ(mainGroup != nullptr ? lilv_nodes_size(mainGroup) : 0u, 1u);
        ASSERT_EQ(group != nullptr ? lilv_nodes_size(group) : 0u, 1u);
        const LilvNode* groupNode = lilv_nodes_get_first(group);
        EXPECT_TRUE(lilv_node_equals(groupNode, lilv_nodes_get_first(mainGroup)));
        EXPECT_TRUE(lilv_world_ask(w.world, groupNode, w.node(LILV_NS_RDF "type"), w.node(LV2_PORT_GROUPS__StereoGroup)));
        LilvNodes* designation = lilv_port_get_value(w.plugin, port, w.node(LV2_CORE__designation));
        ASSERT_NE(designation, nullptr);
        EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(designation)), a.designation);
        lilv_nodes_free(designation);
        lilv_nodes_free(group);
        lilv_nodes_free(mainGroup);
    }

    const LilvPort* events = w.port("events");
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(lilv_port_is_a(w.plugin, events, w.node(LV2_ATOM__AtomPort)));
    EXPECT_TRUE(lilv_port_supports_event(w.plugin, events, w.node(LV2_TIME__Position)));
    EXPECT_TRUE(w.has(events, LV2_CORE__connectionOptional));

    LilvNodes* required = lilv_plugin_get_required_features(w.plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);

    // The editor, embedded in the host's window; it needs nothing but a parent and idle calls.
    LilvUIs* uis = lilv_plugin_get_uis(w.plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_TRUE(lilv_ui_is_a(ui, w.node(LV2_UI__X11UI)));
    lilv_world_load_resource(w.world, lilv_ui_get_uri(ui));
    LilvNodes* uiRequired = lilv_world_find_nodes(w.world, lilv_ui_get_uri(ui), w.node(LV2_CORE__requiredFeature), nullptr);
    std::set<std::string> requiredByUi;
    LILV_FOREACH(nodes, i, uiRequired)
    requiredByUi.insert(lilv_node_as_uri(lilv_nodes_get(uiRequired, i)));
    EXPECT_EQ(requiredByUi, (std::set<std::string>{LV2_UI__idleInterface, LV2_UI__parent}));
    lilv_nodes_free(uiRequired);
    lilv_uis_free(uis);
}

// One preset per flavour, named after it, setting that flavour and every sound parameter's default.
TEST(Lv2Bundle, APresetPerFlavour)
{
    World w;
    ASSERT_NE(w.plugin, nullptr);
    static std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map{&urids, [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                     {
                         auto& table = *static_cast<std::map<std::string, LV2_URID>*>(handle);
                         return table.emplace(uri, LV2_URID(table.size() + 1)).first->second;
                     }};
    LilvNodes* presets = lilv_plugin_get_related(w.plugin, w.node(LV2_PRESETS__Preset));
    std::map<std::string, float> flavourOf;
    LILV_FOREACH(nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(w.world, preset);
        LilvNode* label = lilv_world_get(w.world, preset, w.node(rdfsLabel), nullptr);
        ASSERT_NE(label, nullptr);
        LilvState* state = lilv_state_new_from_world(w.world, &map, preset);
        ASSERT_NE(state, nullptr);
        std::map<std::string, float> values;
        lilv_state_emit_port_values(
            state,
            [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
            {
                if (size == sizeof(float))
                    (*static_cast<std::map<std::string, float>*>(user))[symbol] = *static_cast<const float*>(value);
            },
            &values);
        EXPECT_EQ(values.size(), 9u) << "all but the theme";
        EXPECT_EQ(values.count("backgroundThemeId"), 0u);
        EXPECT_EQ(values["delayFeedbackId"], 50.0f);
        flavourOf[lilv_node_as_string(label)] = values["delayFlavorId"];
        lilv_state_free(state);
        lilv_node_free(label);
    }
    lilv_nodes_free(presets);
    EXPECT_EQ(flavourOf, (std::map<std::string, float>{
                             {"Clean", 0.0f}, {"Wide", 1.0f}, {"Long tail", 2.0f}, {"Psy delay", 3.0f}, {"Dub", 4.0f}}));
}

// Clean, wet only, no feedback, a quarter note at the default 120 bpm: the first repeat of the
// impulse must arrive exactly 500 ms later, which only happens if every port reached the processor.
// A host with no features at all gets the same.
TEST(Lv2Bundle, ControlPortsSetTheSound)
{
    Files files;
    const auto in = files("in.wav");
    writeImpulse(in, 48000);
    for (const char* features : {"", "--no-features"})
    {
        SCOPED_TRACE(features);
        const auto out = files("out.wav");
        ASSERT_EQ(runHost(in, out,
                          std::string("delayFlavorId=0 delayDryOutId=0 delayWetOutId=100 delayFeedbackId=0 "
                                      "delayTimeId=4 delayFeelId=0 ") +
                              features),
                  0);
        int sampleRate = 0;
        const auto samples = readAll(out, &sampleRate);
        ASSERT_EQ(samples.size(), 2 * 48000u);
        EXPECT_EQ(sampleRate, 48000);
        EXPECT_EQ(firstNonZero(channelOf(samples, 0)), 24000);
        EXPECT_EQ(firstNonZero(channelOf(samples, 1)), 24000);
    }
}

// Every setting at once, at block sizes from one sample to more than the framework's usual 4096:
// bit for bit what velmor-render makes of the same settings.
TEST(Lv2Bundle, SoundsExactlyAsTheRenderer)
{
    Files files;
    const auto in = files("burst.wav");
    const auto expected = files("expected.wav");
    writeBurst(in, 3 * 48000);
    ASSERT_EQ(runRender(in, expected, asRenderSettings(dubSettings)), 0);
    const auto reference = readAll(expected);
    ASSERT_FALSE(reference.empty());
    for (int block : {1, 64, 512, 4097})
    {
        SCOPED_TRACE(block);
        const auto out = files("out-" + std::to_string(block) + ".wav");
        ASSERT_EQ(runHost(in, out, asPorts(dubSettings) + " --block " + std::to_string(block)), 0);
        EXPECT_EQ(readAll(out), reference);
    }
}

// A host that sends its tempo once, in the first block, and never again (as LV2 hosts do when the
// tempo does not change): the repeats keep that tempo. Clean's default 1/8 dotted at 60 bpm is
// 750 ms, which is 36 000 samples; at the 120 bpm fallback it would be half that.
TEST(Lv2Bundle, TempoSentOnceHolds)
{
    Files files;
    const auto in = files("tempo-in.wav");
    const auto out = files("tempo-out.wav");
    writeImpulse(in, 2 * 48000);
    ASSERT_EQ(runHost(in, out, "delayFlavorId=0 delayDryOutId=0 --bpm-once 60"), 0);
    EXPECT_EQ(firstNonZero(channelOf(readAll(out), 0), 1.0e-3f), 36000);
}

// The meters leave on output ports, on the editor's 0..1 scale: up while the burst plays, the dry
// one back down once it has passed and the wet one still up with the repeats.
TEST(Lv2Bundle, MetersReachTheHost)
{
    Files files;
    const auto in = files("meter-in.wav");
    const auto out = files("meter-out.wav");
    const auto reportPath = files("meters.txt");
    writeBurst(in, 48000);
    ASSERT_EQ(runHost(in, out, "--report '" + reportPath.string() + "'"), 0);

    std::map<long, std::map<std::string, float>> reported;
    std::ifstream report(reportPath);
    long block = 0;
    std::string symbol;
    float value = 0.0f;
    while (report >> block >> symbol >> value)
        reported[block][symbol] = value;
    ASSERT_EQ(reported.size(), size_t(48000 / 512 + 1));
    for (const auto& [b, values] : reported)
    {
        EXPECT_GE(values.at("dryLevel"), 0.0f);
        EXPECT_LE(values.at("dryLevel"), 1.0f);
        EXPECT_EQ(values.at("latency"), 0.0f);
    }
    EXPECT_GT(reported[5]["dryLevel"], 0.5f) << "during the burst";
    EXPECT_LT(reported[80]["dryLevel"], reported[5]["dryLevel"]) << "after it";
    EXPECT_GT(reported[80]["wetLevel"], 0.1f) << "the repeats";
}

// The state round trip through files, as hosts keep it: saved by one process, restored in another.
// Restored with the port values, as a host reopening a session does; and the plug-in's own state
// alone, with the ports left at their defaults, which must not undo what the state set. The
// state the framework's wrapper wrote for the earlier build reopens with its values.
TEST(Lv2Bundle, StateReopensInAnotherProcess)
{
    Files files;
    const auto in = files("state-in.wav");
    const auto expected = files("state-expected.wav");
    const auto first = files("state-first.wav");
    writeBurst(in, 2 * 48000);
    ASSERT_EQ(runRender(in, expected, asRenderSettings(dubSettings)), 0);
    const auto reference = readAll(expected);

    // lilv writes a manifest beside the state, so the state gets a folder of its own.
    const auto stateDir = files("saved-state");
    std::filesystem::create_directories(stateDir);
    const auto stateFile = stateDir / "state.ttl";
    ASSERT_EQ(runHost(in, first, asPorts(dubSettings) + " --save-state-after 0 --save-state '" + stateFile.string() + "'"),
              0);
    std::ifstream saved(stateFile);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string(VELMOR_LV2_URI) + "#state"), std::string::npos) << text;

    // A host saving its session right after a control moved, before the next run(): the state
    // must hold the new value, or it disagrees with the port values saved beside it.
    const auto lateDir = files("late-state");
    std::filesystem::create_directories(lateDir);
    const auto lateFile = lateDir / "state.ttl";
    auto beforeTheChange = asPorts(dubSettings);
    beforeTheChange.replace(beforeTheChange.find("delayFeedbackId=80"), 18, "delayFeedbackId=50");
    ASSERT_EQ(runHost(in, files("state-late.wav"),
                      beforeTheChange + " --set-at 3 delayFeedbackId=80 --save-state-at 3 --save-state '" +
                          lateFile.string() + "'"),
              0);

    const struct
    {
        const char* what;
        std::filesystem::path state;
        const char* ports;
    } cases[] = {
        {"saved, with its ports", stateFile, ""},
        {"saved, the plug-in's state alone", stateFile, "--state-only"},
        {"saved right after a port moved, the plug-in's state alone", lateFile, "--state-only"},
        {"written by the earlier build", VELMOR_LEGACY_STATE, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto out = files("state-out.wav");
        ASSERT_EQ(runHost(in, out, std::string("--load-state '") + c.state.string() + "' " + c.ports), 0);
        EXPECT_EQ(readAll(out), reference);
    }
}

TEST(Lv2Bundle, HostReportsBadInput)
{
    Files files;
    const auto never = files("never.wav");
    EXPECT_EQ(runHost("/nonexistent/in.wav", never, ""), 1);
    EXPECT_FALSE(std::filesystem::exists(never));
}

// The enabled port, as Ardour, Carla and pedalboard hosts switch it in place of their own bypass:
// off, the plug-in fades to the input exactly; on again, it fades back from an empty loop.
TEST(Lv2Bundle, EnabledPortFadesAndStartsAgainFromAnEmptyLoop)
{
    namespace b = velmor::bypasstest;
    World w;
    const LilvPort* enabled = w.port("enabled");
    ASSERT_NE(enabled, nullptr);
    LilvNodes* designation = lilv_port_get_value(w.plugin, enabled, w.node(LV2_CORE__designation));
    ASSERT_NE(designation, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(designation)), LV2_CORE__enabled);
    lilv_nodes_free(designation);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(w.plugin, enabled, &def, &min, &max);
    ASSERT_TRUE(def && min && max);
    EXPECT_EQ(lilv_node_as_float(def), 1.0f);
    EXPECT_EQ(lilv_node_as_float(min), 0.0f);
    EXPECT_EQ(lilv_node_as_float(max), 1.0f);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    // After every port that came before it, so that saved sessions find theirs where they were.
    EXPECT_EQ(lilv_port_get_index(w.plugin, enabled), lilv_plugin_get_num_ports(w.plugin) - 1);

    Files files;
    const auto in = files("bypass-in.wav");
    std::vector<float> interleaved;
    const std::vector<float> channels[2] = {b::input(0), b::input(1)};
    for (int i = 0; i < b::frames; ++i)
        for (const auto& channel : channels)
            interleaved.push_back(channel[size_t(i)]);
    writeFile(in, interleaved, 2, int(b::sampleRate));
    const auto out = files("bypass-out.wav"), reference = files("bypass-reference.wav");
    for (int flavour = 0; flavour < b::numFlavours; ++flavour)
    {
        const std::string settings =
            "delayFlavorId=" + std::to_string(flavour) + " --block " + std::to_string(b::blockSize);
        ASSERT_EQ(runHost(in, out,
                          settings + " --set-at " + std::to_string(b::onBlock) + " enabled=0 --set-at " +
                              std::to_string(b::offBlock) + " enabled=1"),
                  0);
        ASSERT_EQ(runHost(in, reference, settings), 0);
        std::vector<b::Channel> measured;
        for (int ch = 0; ch < 2; ++ch)
            measured.push_back({channels[ch], channelOf(readAll(out), ch), channelOf(readAll(reference), ch)});
        b::expectAClickFreeBypass(measured, (std::string("LV2, ") + b::flavourNames[flavour]).c_str());
    }
}
