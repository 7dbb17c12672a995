// libFuzzer harness: any bytes, as a stream to the parser and as a scene file to
// the loader, must end in a result, without a crash, a leak or a hang.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "scenefile/scene_loader.h"
#include "scenefile/scene_parser.h"

static std::string scenePath;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scenePath = "/tmp/orbshade_fuzz_" + std::to_string(getpid()) + ".txt";
    std::freopen("/dev/null", "w", stdout);  // the loader's messages
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    EntryMap entries;
    SectionSet sections;
    if (!parseSceneText(in, entries, sections) && (!entries.empty() || !sections.empty()))
        __builtin_trap();

    if (std::FILE* file = std::fopen(scenePath.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        Scene scene;
        loadScene(scene, scenePath.c_str());
    }
    return 0;
}
