// What only the Windows libraries carry: the version resource Windows and some hosts read, and an
// editor shown in a real window and closed again, for each format.
#include "WindowsEditorWindow.h"

#include <gtest/gtest.h>

#define NOMINMAX
#include <windows.h>

#include <vector>

namespace
{
// Resolved once, before any test runs, and shared by both tests, so each of them looks at the same
// two files.
const juce::String vst3Library = velmor::hosttest::vst3PluginPath(VELMOR_VST3_BUNDLE);
const juce::String vst2Library = velmor::hosttest::pluginPath("VELMOR_VST2_LIBRARY", VELMOR_VST2_LIBRARY);

struct VersionResource
{
    // A copy of the numeric part, while the texts stay inside block and are looked up there on
    // request.
    VS_FIXEDFILEINFO fixed{};
    std::vector<char> block;

    juce::String text(const char* name) const
    {
        // Only this one string table is searched, so a text stored under another language or code
        // page also reads as "<missing>" and fails the comparison with a readable value.
        const auto path = juce::String("\\StringFileInfo\\040904B0\\") + name;
        // The query hands back a pointer into block rather than a copy, so the text has to be
        // copied into a juce::String before it is returned.
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), path.toWideCharPointer(), reinterpret_cast<void**>(&value), &length)
            || value == nullptr)
            return "<missing>";
        return juce::String(value);
    }
};

bool readVersionResource(const juce::String& path, VersionResource& resource)
{
    const auto size = GetFileVersionInfoSizeW(path.toWideCharPointer(), nullptr);
    if (size == 0)
        return false;
    // The block must have the size just asked for before the second call fills it; the queries
    // then work on that memory.
    resource.block.resize(size);
    if (!GetFileVersionInfoW(path.toWideCharPointer(), 0, size, resource.block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr)
        return false;
    resource.fixed = *fixed;
    return true;
}
} // namespace

TEST(WindowsLibraries, CarryTheVersionResource)
{
    for (const auto& path : {vst3Library, vst2Library})
    {
        SCOPED_TRACE(path.toStdString());
        VersionResource resource;
        ASSERT_TRUE(readVersionResource(path, resource));
        EXPECT_EQ(resource.fixed.dwSignature, 0xFEEF04BDu);
        // Each 32-bit half packs two 16-bit numbers, high word first: 0x00010000 is 1 and 0, so
        // the two halves together read 1.0.1.0.
        EXPECT_EQ(resource.fixed.dwFileVersionMS, 0x00010000u); // 1.0
        EXPECT_EQ(resource.fixed.dwFileVersionLS, 0x00010000u); // .1.0
        EXPECT_EQ(resource.fixed.dwProductVersionMS, 0u);
        EXPECT_EQ(resource.fixed.dwProductVersionLS, 0u);
        EXPECT_EQ(resource.text("CompanyName"), "Tamrik");
        EXPECT_EQ(resource.text("FileDescription"), "Velmor");
        EXPECT_EQ(resource.text("FileVersion"), "1.0.1");
        EXPECT_EQ(resource.text("ProductName"), "Velmor");
        EXPECT_EQ(resource.text("ProductVersion"), "1.0.1");
    }
}

TEST(WindowsLibraries, EditorOpensInAWindowAndCloses)
{
    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst2;
    const std::pair<juce::AudioPluginFormat*, juce::String> formats[] = {{&vst3, vst3Library}, {&vst2, vst2Library}};
    for (const auto& [format, path] : formats)
    {
        SCOPED_TRACE(path.toStdString());
        velmor::windowstest::EditorWindow window;
        ASSERT_TRUE(window.open(*format, path));
        // Window messages are delivered only while the loop is pumped, so the editor gets some
        // time to appear before it is checked.
        window.pump(300);
        auto* editor = window.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isShowing());
        EXPECT_EQ(editor->getWidth(), 780);
        EXPECT_EQ(editor->getHeight(), 240);

        // This removes the window and the editor but keeps the plug-in instance, which the checks
        // below still use.
        window.closeEditor();
        window.pump(100);
        EXPECT_EQ(window.instance()->getActiveEditor(), nullptr);

        // A second editor on the same instance, as when a host window is opened again.
        ASSERT_NE(window.instance()->createEditorIfNeeded(), nullptr);
        // This editor was never put in a window, so it is deleted by hand; the window's destructor
        // then finds no active editor to delete.
        delete window.instance()->getActiveEditor();
        EXPECT_EQ(window.instance()->getActiveEditor(), nullptr);
    }
}
