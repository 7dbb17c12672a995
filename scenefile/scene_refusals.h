#pragma once

#include <cstdint>
#include <vector>

// The ways in which the loader refuses a scene text that parsed, named once
// for the loader, which prints the message of the first that it meets, and for
// the checker, which explains each one that it finds at the line of its cause,
// the way sectionKinds() (scene_keys.h) serves both the keys. A text that does
// not parse is refused as one without a Scene section.
enum class RefusalTest {
    NoScene,        // there is no section named Scene
    WrongVersion,   // a key of Scene among the subjects does not read as kSceneVersion
    MissingRecord,  // a record of the kind below its count has no section
    BadMaterialId,  // a record of a kind among the subjects names no material
};

struct SceneRefusal {
    RefusalTest test;
    // What it tests: keys of Scene for WrongVersion, record kinds for
    // MissingRecord and BadMaterialId; none for NoScene.
    std::vector<const char*> subjects;
    const char* message;  // the loader's one line
};

// What Version.Major and Version.Minor must both read as.
constexpr int32_t kSceneVersion = 1;

// Whether a record's Material.Id names one of the scene's materials.
inline bool namesMaterial(int32_t materialId, int32_t materialCount) {
    return materialId >= 0 && materialId < materialCount;
}

// Every refusal, one message each.
const std::vector<SceneRefusal>& sceneRefusals();

// The refusal made by `test` of `subject` (a key of Scene or a record kind), or
// null when the test does not concern it; without a subject, the refusal made
// by `test`.
const SceneRefusal* findRefusal(RefusalTest test, const char* subject = nullptr);
