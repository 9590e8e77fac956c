// Writes the LV2 bundle's Turtle files (manifest, plug-in, UI, presets) into a folder, from the same
// parameter table the plug-in is built from. Run by the build after the plug-in library is linked.
//
//   velmor-lv2-description BUNDLE_DIR BINARY_NAME
#include "formats/lv2/Lv2Description.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
bool writeFile(const std::string& path, const std::string& text)
{
    // Written beside the target and renamed over it, so that a failed run never leaves a bundle
    // with half a description.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: velmor-lv2-description BUNDLE_DIR BINARY_NAME\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const Lv2Identity identity{VELMOR_LV2_URI,       VELMOR_PRODUCT_NAME,   VELMOR_COMPANY_NAME,
                               VELMOR_COMPANY_EMAIL, VELMOR_COMPANY_WEBSITE, VELMOR_VERSION,
                               argv[2]};

    const std::pair<const char*, std::string> files[] = {
        {"manifest.ttl", Lv2Description::manifest(identity)},
        {"dsp.ttl", Lv2Description::plugin(identity)},
        {"ui.ttl", Lv2Description::ui(identity)},
        {"presets.ttl", Lv2Description::presets(identity)},
    };
    for (const auto& [name, text] : files)
    {
        if (!writeFile(bundle + "/" + name, text))
        {
            std::fprintf(stderr, "velmor-lv2-description: cannot write %s/%s\n", bundle.c_str(), name);
            return 1;
        }
    }
    return 0;
}
