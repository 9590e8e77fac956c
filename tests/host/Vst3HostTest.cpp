// The VST3 bundle as VST3 hosts see it: loaded through JUCE's VST3 hosting, and its factory read
// directly from the library inside it. Built for Linux and, cross-compiled, for Windows (run under
// Wine).
#include "host/PluginHostSupport.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#ifdef _WIN32
 #define NOMINMAX
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace
{
const juce::String bundlePath = velmor::hosttest::vst3PluginPath(VELMOR_VST3_BUNDLE);
#ifdef _WIN32
const juce::String libraryPath = bundlePath;
#else
const juce::String libraryPath = bundlePath + "/Contents/x86_64-linux/Velmor.so";
#endif

// The library opened as a host opens it before asking for its factory: on Windows through
// InitDll/ExitDll, elsewhere through ModuleEntry/ModuleExit with the library's handle.
class PluginLibrary
{
public:
    explicit PluginLibrary(const juce::String& path)
    {
#ifdef _WIN32
        handle = LoadLibraryW(path.toWideCharPointer());
#else
        handle = dlopen(path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
#endif
    }

    ~PluginLibrary()
    {
        if (entered)
        {
#ifdef _WIN32
            if (auto exitDll = symbol<bool (*)()>("ExitDll"))
                exitDll();
#else
            if (auto moduleExit = symbol<bool (*)()>("ModuleExit"))
                moduleExit();
#endif
        }
#ifdef _WIN32
        if (handle != nullptr)
            FreeLibrary(handle);
#else
        if (handle != nullptr)
            dlclose(handle);
#endif
    }

    bool isOpen() const { return handle != nullptr; }

    bool enter()
    {
#ifdef _WIN32
        auto initDll = symbol<bool (*)()>("InitDll");
        entered = initDll != nullptr && initDll();
#else
        auto moduleEntry = symbol<bool (*)(void*)>("ModuleEntry");
        entered = moduleEntry != nullptr && moduleEntry(handle);
#endif
        return entered;
    }

    template <typename Function>
    Function symbol(const char* name) const
    {
#ifdef _WIN32
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
#else
        return reinterpret_cast<Function>(dlsym(handle, name));
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    bool entered = false;
};

// A class ID as the 32 hex digits of its text form. Where the SDK keeps IDs in COM's layout
// (Windows), the first three groups are stored least significant byte first.
juce::String classIdText(const Steinberg::TUID cid)
{
#if COM_COMPATIBLE
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
    const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    juce::String text;
    for (int index : order)
        text << juce::String::toHexString(int(uint8_t(cid[index]))).paddedLeft('0', 2).toUpperCase();
    return text;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate = 48000, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    return velmor::hosttest::loadFirstPlugin(format, bundlePath, sampleRate, blockSize);
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}
} // namespace

TEST(Vst3Host, ReportsIdentityAndParameters)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath);
    ASSERT_EQ(found.size(), 1) << bundlePath;
    const auto& description = *found[0];
    EXPECT_EQ(description.name, "Velmor");
    EXPECT_EQ(description.manufacturerName, "Tamrik");
    EXPECT_EQ(description.version, "1.0.1");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);

    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Velmor");

    // The VST3 adapter may add a bypass parameter of its own; ours are the first ten.
    const auto& params = plugin->getParameters();
    ASSERT_GE(params.size(), 10);
    const char* names[] = {"Delay Time - Sync", "Delay Time - MS", "Delay Mode", "Feedback", "Ping-Pong",
                           "Flavor",            "Ducker",          "Dry/Out",    "Wet/Out",  "Background Theme"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(params[i]->getName(100), names[i]);

    struct TextCase
    {
        const char* name;
        const char* text;
        const char* label;
    };
    const TextCase texts[] = {
        {"Delay Time - Sync", "1/8", ""}, {"Delay Time - MS", "250", "ms"}, {"Delay Mode", "Dotted", ""},
        {"Feedback", "50.00", "%"},       {"Ping-Pong", "Off", ""},         {"Flavor", "Wide", ""},
        {"Dry/Out", "100.00", "%"},       {"Background Theme", "Dark", ""},
    };
    for (const auto& t : texts)
    {
        auto* p = findParameter(*plugin, t.name);
        ASSERT_NE(p, nullptr) << t.name;
        EXPECT_EQ(p->getCurrentValueAsText(), t.text) << t.name;
        EXPECT_EQ(p->getLabel(), t.label) << t.name;
    }
}

TEST(Vst3Host, StateRoundTripsBetweenInstances)
{
    auto first = loadPlugin();
    ASSERT_NE(first, nullptr);
    auto* feedback = findParameter(*first, "Feedback");
    auto* flavour = findParameter(*first, "Flavor");
    auto* theme = findParameter(*first, "Background Theme");
    ASSERT_TRUE(feedback && flavour && theme);
    feedback->setValueNotifyingHost(0.8f);
    flavour->setValueNotifyingHost(1.0f);
    theme->setValueNotifyingHost(0.0f);

    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto second = loadPlugin();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_EQ(findParameter(*second, "Feedback")->getCurrentValueAsText(), "80.00");
    EXPECT_EQ(findParameter(*second, "Flavor")->getCurrentValueAsText(), "Dub");
    EXPECT_EQ(findParameter(*second, "Background Theme")->getCurrentValueAsText(), "Light");
}

TEST(Vst3Host, ProcessesAudioInBlocks)
{
    auto plugin = loadPlugin(48000, 480);
    ASSERT_NE(plugin, nullptr);
    findParameter(*plugin, "Flavor")->setValueNotifyingHost(0.0f);      // Clean
    findParameter(*plugin, "Dry/Out")->setValueNotifyingHost(0.0f);
    findParameter(*plugin, "Feedback")->setValueNotifyingHost(0.0f);
    findParameter(*plugin, "Delay Time - Sync")->setValueNotifyingHost(4.0f / 6.0f); // 1/4
    findParameter(*plugin, "Delay Mode")->setValueNotifyingHost(0.0f);  // Straight
    EXPECT_EQ(velmor::hosttest::firstSoundAfterImpulse(*plugin, 480), 24000);
}

// A host on a high-density screen gives the plug-in's view its content scale (JUCE's host does so
// from its editor's scale factor); the view then asks for as many device pixels as that scale gives
// the editor's 780x240 logical ones, and back again.
TEST(Vst3Host, EditorViewFollowsTheHostsContentScale)
{
    auto plugin = loadPlugin();
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 780, 240));
    for (const auto& [scale, width, height] :
         {std::tuple{2.0f, 1560, 480}, std::tuple{1.5f, 1170, 360}, std::tuple{1.0f, 780, 240}})
    {
        editor->setScaleFactor(scale);
        EXPECT_EQ(editor->getWidth(), width) << "content scale " << scale;
        EXPECT_EQ(editor->getHeight(), height) << "content scale " << scale;
    }
}

TEST(Vst3Factory, ClassIdsAndStrings)
{
    PluginLibrary library(libraryPath);
    ASSERT_TRUE(library.isOpen()) << libraryPath;
    using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*)();
    auto getFactory = library.symbol<GetFactory>("GetPluginFactory");
    ASSERT_NE(getFactory, nullptr);
    ASSERT_TRUE(library.enter());

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    Steinberg::PFactoryInfo info;
    factory->getFactoryInfo(&info);
    EXPECT_STREQ(info.vendor, "Tamrik");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)),
              Steinberg::kResultOk);

    // "VST" + T or E, the four-character code V3lm as eight hex digits, then "velmor" in lower
    // case padded to nine characters.
    const juce::String nameHex = "76656C6D6F72000000";
    const juce::String expectedComponent = "565354" "56336C6D" + nameHex;
    const juce::String expectedController = "565345" "56336C6D" + nameHex;

    std::map<juce::String, juce::String> idsByCategory;
    const int count = factory2->countClasses();
    for (int i = 0; i < count; ++i)
    {
        Steinberg::PClassInfo2 classInfo;
        ASSERT_EQ(factory2->getClassInfo2(i, &classInfo), Steinberg::kResultOk);
        const juce::String id = classIdText(classInfo.cid);
        idsByCategory[classInfo.category] = id;
        EXPECT_STREQ(classInfo.name, "Velmor");
        EXPECT_STREQ(classInfo.vendor, "Tamrik");
        EXPECT_STREQ(classInfo.version, "1.0.1");
        EXPECT_STREQ(classInfo.subCategories, "Fx");
        EXPECT_EQ(classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ(classInfo.classFlags, 0u);
        EXPECT_TRUE(juce::String(classInfo.sdkVersion).startsWith("VST 3."));
    }
    EXPECT_EQ(idsByCategory["Audio Module Class"], expectedComponent);
    EXPECT_EQ(idsByCategory["Component Controller Class"], expectedController);

    factory2->release();
    factory->release();
}

// The host's bypass parameter fades out and in, plays the input exactly while on, and leaves no
// repeats from before it.
TEST(Vst3Host, BypassFadesAndStartsAgainFromAnEmptyLoop)
{
    namespace b = velmor::bypasstest;
    for (int flavour = 0; flavour < b::numFlavours; ++flavour)
    {
        const auto channels = velmor::hosttest::measureBypass([] { return loadPlugin(); }, flavour);
        ASSERT_EQ(channels.size(), 2u);
        b::expectAClickFreeBypass(channels, (std::string("VST3, ") + b::flavourNames[flavour]).c_str());
    }
}
