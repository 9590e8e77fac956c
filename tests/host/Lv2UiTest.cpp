// The editor as an LV2 UI, hosted the way an LV2 host hosts it: the UI library loaded from the bundle,
// its window embedded in a window of ours on a real X server (Xvfb under ctest), driven by idle
// calls, fed port values, and clicked through the server. What crosses between host and UI is what
// LV2 lets cross: port writes and touches one way, port events the other.
#include <gtest/gtest.h>

// After the test framework: X11's macros (None, Bool, Status) clash with names of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/PanelLayout.h"
#include "formats/lv2/Lv2Ports.h"
#include "host/PluginPaths.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string bundlePath = velmor::hosttest::pluginPath("VELMOR_LV2_BUNDLE", VELMOR_LV2_BUNDLE) + "/";
const std::string uiUri = std::string(VELMOR_LV2_URI) + "#ui";

struct Write
{
    uint32_t port;
    float value;
};

struct Touch
{
    uint32_t port;
    bool grabbed;
};

// What the host sees of the UI: the writes, the touches and the size it asks for.
struct HostSide
{
    std::vector<Write> writes;
    std::vector<Touch> touches;
    int width = 0, height = 0;
    std::map<std::string, LV2_URID> urids;

    LV2_URID map(const char* uri) { return urids.emplace(uri, LV2_URID(urids.size() + 1)).first->second; }
};

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> value)
            return value;
    return 0;
}

class Lv2Ui : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library = dlopen((bundlePath + "Velmor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_EQ(uiUri, descriptor->URI);
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "needs an X server (ctest runs this under xvfb-run)";
        // Xlib's own handler ends the process on any error. Hosts' toolkits replace it, and the
        // framework, as a plug-in, counts on that: it asks for properties that only exist once a
        // window manager runs, which this bare server has not.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    void SetUp() override
    {
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1600, 500, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
    }

    void TearDown() override
    {
        close();
        XDestroyWindow(display, parent);
        XSync(display, False);
    }

    // Opens the UI and lets it settle (first paint, the host's first values) for a while.
    void open(float scale = 1.0f, int settleMilliseconds = 400)
    {
        mapFeature = {&host, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<HostSide*>(h)->map(uri); }};
        resize = {&host, [](LV2UI_Feature_Handle h, int width, int height)
                  {
                      static_cast<HostSide*>(h)->width = width;
                      static_cast<HostSide*>(h)->height = height;
                      return 0;
                  }};
        touch = {&host, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                 { static_cast<HostSide*>(h)->touches.push_back({port, grabbed}); }};
        scaleValue = scale;
        options[0] = {LV2_OPTIONS_INSTANCE, 0, host.map(LV2_UI__scaleFactor), sizeof(float), host.map(LV2_ATOM__Float),
                      &scaleValue};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature mapF{LV2_URID__map, &mapFeature};
        const LV2_Feature resizeF{LV2_UI__resize, &resize};
        const LV2_Feature touchF{LV2_UI__touch, &touch};
        const LV2_Feature optionsF{LV2_OPTIONS__options, options};
        const LV2_Feature idleF{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&parentFeature, &mapF, &resizeF, &touchF, &optionsF, &idleF, nullptr};

        LV2UI_Widget widget = nullptr;
        handle = descriptor->instantiate(
            descriptor, VELMOR_LV2_URI, bundlePath.c_str(),
            [](LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
            {
                if (protocol == 0 && size == sizeof(float))
                    static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
            },
            &host, &widget, features);
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(widget, nullptr);
        child = reinterpret_cast<Window>(widget);

        // As hosts do once a UI exists: every control port's current value.
        const float defaults[] = {3, 250, 1, 50, 0, 1, 0, 100, 100, 1};
        for (uint32_t port = 0; port < Lv2Ports::numParameters; ++port)
            portEvent(port, defaults[port]);
        runIdle(settleMilliseconds);
        host.writes.clear();
    }

    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup(handle);
        handle = nullptr;
    }

    void portEvent(uint32_t port, float value) { descriptor->port_event(handle, port, sizeof(float), 0, &value); }

    void runIdle(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            ASSERT_EQ(idle->idle(handle), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The window's pixels as the server holds them.
    std::vector<unsigned long> capture(const PanelLayout::Box& box)
    {
        XSync(display, False);
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, child, box.x, box.y, unsigned(box.width), unsigned(box.height), AllPlanes,
                                  ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    void pointerTo(int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window ignored;
        XTranslateCoordinates(display, child, DefaultRootWindow(display), x, y, &rootX, &rootY, &ignored);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSync(display, False);
        runIdle(40);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        runIdle(40);
    }

    static inline void* library = nullptr;
    static inline const LV2UI_Descriptor* descriptor = nullptr;
    static inline const LV2UI_Idle_Interface* idle = nullptr;
    static inline Display* display = nullptr;

    HostSide host;
    LV2_URID_Map mapFeature{};
    LV2UI_Resize resize{};
    LV2UI_Touch touch{};
    float scaleValue = 1.0f;
    LV2_Options_Option options[2]{};
    Window parent = 0, child = 0;
    LV2UI_Handle handle = nullptr;
};
} // namespace

// The editor asks for its size, at the host's scale.
TEST_F(Lv2Ui, AsksForItsSizeAtTheHostsScale)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        open(scale);
        EXPECT_EQ(host.width, int(780 * scale));
        EXPECT_EQ(host.height, int(240 * scale));
        close();
    }
}

// A knob dragged in the editor reaches the host as writes to its control port, inside a touch, so a
// host's automation can follow; and the host's echo of what it was told writes nothing back.
TEST_F(Lv2Ui, KnobDragWritesThePortInsideATouch)
{
    open();
    const auto& knob = PanelLayout::feedbackKnob;
    const int x = knob.x + knob.width / 2, y = knob.y + knob.height / 2;
    pointerTo(x, y);
    button(true);
    for (int step = 1; step <= 5; ++step)
        pointerTo(x, y - 10 * step);
    button(false);

    ASSERT_FALSE(host.writes.empty());
    for (const auto& write : host.writes)
        EXPECT_EQ(write.port, uint32_t(3)) << "only the feedback port";
    EXPECT_GT(host.writes.back().value, 50.0f);
    ASSERT_GE(host.touches.size(), 2u);
    EXPECT_TRUE(host.touches.front().port == 3 && host.touches.front().grabbed);
    EXPECT_TRUE(host.touches.back().port == 3 && !host.touches.back().grabbed);

    const auto written = host.writes.size();
    portEvent(3, host.writes.back().value);
    runIdle(100);
    EXPECT_EQ(host.writes.size(), written);
}

// What the host reports moves the editor: the theme port repaints the panel, the meter ports move
// the needles. Neither is echoed back as a write.
TEST_F(Lv2Ui, PortEventsMoveTheEditor)
{
    open();
    const PanelLayout::Box panel{0, 0, PanelLayout::panelWidth, PanelLayout::panelHeight};
    const auto dark = capture(panel);
    portEvent(9, 0.0f);
    runIdle(200);
    EXPECT_NE(capture(panel), dark) << "the light theme";

    const auto meterBefore = capture(PanelLayout::dryLevelMeter);
    portEvent(Lv2Ports::dryLevel, 1.0f);
    runIdle(200);
    EXPECT_NE(capture(PanelLayout::dryLevelMeter), meterBefore);
    EXPECT_TRUE(host.writes.empty());
}

// Opened and closed again and again, the UI leaves nothing behind: the process grows by no more
// than the framework's caches after the first few rounds.
TEST_F(Lv2Ui, OpensAndClosesWithoutGrowing)
{
    for (int round = 0; round < 3; ++round)
    {
        open(1.0f, 50);
        close();
    }
    const long before = residentKilobytes();
    for (int round = 0; round < 20; ++round)
    {
        open(1.0f, 50);
        close();
    }
    EXPECT_LT(residentKilobytes() - before, 4096L) << "kilobytes";
}
