#pragma once

#include <lilv/lilv.h>

#include <memory>
#include <string>
#include <vector>

// LSP Artistic Delay (stereo), loaded through lilv as the benchmark's peer: a well-known
// open-source multi-line delay set up as two delay lines with feedback, low/high cut and EQ on.
// Everything is allocated in the constructor; run() only processes.
class LspArtisticDelay
{
public:
    static constexpr const char* uri = "http://lsp-plug.in/plugins/lv2/art_delay_stereo";

    LspArtisticDelay(double sampleRate, int maxBlockSize);
    ~LspArtisticDelay();
    LspArtisticDelay(const LspArtisticDelay&) = delete;
    LspArtisticDelay& operator=(const LspArtisticDelay&) = delete;

    // False when the plug-in is not installed or could not be instantiated; why is in error().
    bool isReady() const { return instance != nullptr && problem.empty(); }
    const std::string& error() const { return problem; }

    // Processes one block in place.
    void run(float* left, float* right, int numFrames);
    // Processes one block from the input buffers into the output buffers.
    void run(const float* left, const float* right, float* toLeft, float* toRight, int numFrames);

    // The settings every instance gets, in words, for the header of a table of ratios against it.
    static std::string settingsText();

    // The value of a control port by its symbol (outputs report what the plug-in made of the
    // settings), or NaN when there is no such port.
    float control(const char* symbol) const;

private:
    struct UridMap;

    void connectPorts(int maxBlockSize);
    void setControl(const char* symbol, float value);

    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::unique_ptr<UridMap> urids;
    std::vector<float> controls;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    std::vector<unsigned char> atomIn, atomOut;
    bool hasAtomOut = false;
    std::string problem;
};
