// libFuzzer harness: any bytes, loaded as a scene text in memory, must end in a
// result that agrees with itself, and the scene checker must explain them,
// without a crash, a leak or a hang.

#include <cstdint>
#include <cstring>

#include "scenefile/load_messages.h"
#include "scenefile/memory_budget.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t memoryBefore = sceneMemory::inUse();
    Scene scene;
    const SceneLoadResult result =
        loadSceneFromText(scene, reinterpret_cast<const char*>(data), size);
    // A scene is either whole or refused with one message; a text that did not
    // parse is refused for its missing Scene section.
    if (result.loaded != (result.message == nullptr)) __builtin_trap();
    if (result.fault != SceneFileFault::None &&
        (result.loaded || std::strcmp(result.message, loadMessages::kNoSceneSection) != 0))
        __builtin_trap();
    // Everything the scene-file side made is gone again (its lasting scratch
    // strings aside, which only ever grow).
    if (sceneMemory::inUse() > memoryBefore + (int64_t{1} << 20)) __builtin_trap();
    checkSceneText(reinterpret_cast<const char*>(data), size);
    return 0;
}
