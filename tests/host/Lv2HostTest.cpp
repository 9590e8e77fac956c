// The LV2 bundle as an LV2 host sees it: its description read by lilv, and audio run through it by
// a lilv host program, with parameters set the way LV2 hosts set them (patch:Set messages).
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include "host/PluginPaths.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string bundlePath = velmor::hosttest::pluginPath("VELMOR_LV2_BUNDLE", VELMOR_LV2_BUNDLE) + "/";

struct World
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
    LilvNode* uri = lilv_new_uri(world, VELMOR_LV2_URI);
    const LilvPlugin* plugin = nullptr;

    World()
    {
        lilv_world_load_bundle(world, bundle);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    }
    ~World()
    {
        lilv_node_free(uri);
        lilv_node_free(bundle);
        lilv_world_free(world);
    }
};

std::filesystem::path tempPath(const std::string& name)
{
    return std::filesystem::temp_directory_path() / ("velmor-lv2-" + std::to_string(::getpid()) + "-" + name);
}

void writeImpulse(const std::filesystem::path& path, int sampleRate, int channels, int frames)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> samples(size_t(frames) * size_t(channels), 0.0f);
    for (int c = 0; c < channels; ++c)
        samples[size_t(c)] = 1.0f;
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

std::vector<float> readChannel(const std::filesystem::path& path, int channel, int* sampleRate = nullptr)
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
    std::vector<float> result;
    for (sf_count_t i = 0; i < info.frames; ++i)
        result.push_back(samples[size_t(i) * size_t(info.channels) + size_t(channel)]);
    return result;
}

int runHost(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& settings)
{
    const std::string command = std::string(VELMOR_LV2_HOST) + " '" + bundlePath + "' '" + VELMOR_LV2_URI + "' '" +
                                in.string() + "' '" + out.string() + "' " + settings;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int firstNonZero(const std::vector<float>& samples, float threshold = 0.0f)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > threshold)
            return int(i);
    return -1;
}
} // namespace

TEST(Lv2Bundle, DescribesVelmorWithItsTenParameters)
{
    World w;
    ASSERT_NE(w.plugin, nullptr) << "bundle " << bundlePath;

    LilvNode* name = lilv_plugin_get_name(w.plugin);
    EXPECT_STREQ(lilv_node_as_string(name), "Velmor");
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(w.plugin);
    EXPECT_STREQ(lilv_node_as_string(author), "Tamrik");
    lilv_node_free(author);

    LilvNode* writable = lilv_new_uri(w.world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri(w.world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* properties = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(w.plugin), writable, nullptr);
    std::set<std::string> labels;
    LILV_FOREACH(nodes, i, properties)
    {
        const LilvNode* property = lilv_nodes_get(properties, i);
        if (LilvNode* text = lilv_world_get(w.world, property, label, nullptr))
        {
            labels.insert(lilv_node_as_string(text));
            lilv_node_free(text);
        }
    }
    EXPECT_EQ(lilv_nodes_size(properties), 10u);
    const std::set<std::string> expected{"Delay Time - Sync", "Delay Time - MS", "Delay Mode", "Feedback",
                                         "Ping-Pong",         "Flavor",          "Ducker",     "Dry/Out",
                                         "Wet/Out",           "Background Theme"};
    EXPECT_EQ(labels, expected);
    lilv_nodes_free(properties);
    lilv_node_free(label);
    lilv_node_free(writable);

    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(w.plugin, lilv_new_uri(w.world, LV2_CORE__AudioPort), nullptr), 4u);
}

TEST(Lv2Bundle, ProcessesAFileWithParametersSetByTheHost)
{
    const auto in = tempPath("in.wav");
    const auto out = tempPath("out.wav");
    writeImpulse(in, 48000, 2, 48000);

    // Clean, wet only, no feedback, a quarter note at the default 120 bpm: the first repeat of the
    // impulse must arrive exactly 500 ms later, which only happens if every setting reached it.
    ASSERT_EQ(runHost(in, out,
                      "delayFlavorId=0 delayDryOutId=0 delayWetOutId=100 delayFeedbackId=0 "
                      "delayTimeId=4 delayFeelId=0"),
              0);
    int sampleRate = 0;
    const auto left = readChannel(out, 0, &sampleRate);
    ASSERT_EQ(left.size(), 48000u);
    EXPECT_EQ(sampleRate, 48000);
    EXPECT_EQ(firstNonZero(left), 24000);
    const auto right = readChannel(out, 1);
    EXPECT_EQ(firstNonZero(right), 24000);

    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

// A host that sends its tempo once, in the first block, and never again (as LV2 hosts do when the
// tempo does not change): the repeats keep that tempo. Clean's default 1/8 dotted at 60 bpm is
// 750 ms, which is 36 000 samples; at the 120 bpm fallback it would be half that.
TEST(Lv2Bundle, TempoSentOnceHolds)
{
    const auto in = tempPath("tempo-in.wav");
    const auto out = tempPath("tempo-out.wav");
    writeImpulse(in, 48000, 2, 2 * 48000);
    ASSERT_EQ(runHost(in, out, "delayFlavorId=0 delayDryOutId=0 --bpm-once 60"), 0);
    EXPECT_EQ(firstNonZero(readChannel(out, 0), 1.0e-3f), 36000);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

// What the host hears of the parameters on the plug-in's output atom port, block by block: after
// instantiation, and after a state restore, it is told every parameter's value, so its controls can
// show them; a restore brings back the saved value of what the host changed in between.
TEST(Lv2Bundle, HostIsToldEveryParameterValue)
{
    const auto in = tempPath("report-in.wav");
    const auto out = tempPath("report-out.wav");
    const auto reportPath = tempPath("report.txt");
    writeImpulse(in, 48000, 2, 8 * 512);
    ASSERT_EQ(runHost(in, out,
                      "delayFeedbackId=80 --report '" + reportPath.string() +
                          "' --save-state-after 0 --set-at 2 delayFeedbackId=10 --restore-at 4"),
              0);

    std::map<long, std::map<std::string, float>> told;
    std::ifstream report(reportPath);
    long block = 0;
    std::string id;
    float value = 0.0f;
    while (report >> block >> id >> value)
        told[block][id] = value;

    const std::map<std::string, float> expected{{"delayTimeId", 3.0f},     {"delayTimeMsId", 250.0f},
                                                {"delayFeelId", 1.0f},     {"delayFeedbackId", 80.0f},
                                                {"delayPingPongId", 0.0f}, {"delayFlavorId", 1.0f},
                                                {"delayDuckingId", 0.0f},  {"delayDryOutId", 100.0f},
                                                {"delayWetOutId", 100.0f}, {"backgroundThemeId", 1.0f}};
    EXPECT_EQ(told[0], expected) << "after instantiation";
    EXPECT_EQ(told[4], expected) << "after the restore";
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    std::filesystem::remove(reportPath);
}

TEST(Lv2Bundle, HostReportsBadInput)
{
    EXPECT_EQ(runHost("/nonexistent/in.wav", tempPath("never.wav"), ""), 1);
    EXPECT_FALSE(std::filesystem::exists(tempPath("never.wav")));
}
