// A plug-in's editor in a real desktop window, as a Windows host shows it.
#pragma once

#include "host/PluginHostSupport.h"

namespace velmor::windowstest
{
class EditorWindow
{
public:
    EditorWindow() = default;

    ~EditorWindow() { close(); }

    // Loads the plug-in at path (the VST3 by default) and shows its editor at the screen's top left.
    bool open(juce::AudioPluginFormat& format, const juce::String& path)
    {
        plugin = hosttest::loadFirstPlugin(format, path);
        if (plugin == nullptr || !plugin->hasEditor())
            return false;
        auto* editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            return false;
        window = std::make_unique<juce::DocumentWindow>("Velmor editor", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(editor, true);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        return true;
    }

    bool open()
    {
        juce::VST3PluginFormat format;
        return open(format, hosttest::vst3PluginPath(VELMOR_VST3_BUNDLE));
    }

    void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    juce::AudioProcessorEditor* editor() const { return plugin != nullptr ? plugin->getActiveEditor() : nullptr; }
    juce::AudioPluginInstance* instance() const { return plugin.get(); }
    juce::DocumentWindow* desktopWindow() const { return window.get(); }

    // Takes the editor out of the window and deletes it, as a host does when its window closes.
    void closeEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        if (plugin != nullptr)
            delete plugin->getActiveEditor();
    }

    void close()
    {
        closeEditor();
        plugin.reset();
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace velmor::windowstest
