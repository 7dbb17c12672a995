#include "scenefile/scene_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scenefile/same_scene.h"
#include "scenefile/scene_loader.h"

namespace {

// One record of each kind, each section open for a first key of the case's.
std::string sceneWith(const char* section, const std::string& firstKey) {
    std::string text;
    for (const char* name : {"Scene", "Material0", "Sphere0", "Light0", "Plane0"}) {
        text += name;
        text += "{";
        if (std::strcmp(name, section) == 0) text += firstKey;
        if (std::strcmp(name, "Scene") == 0)
            text +=
                "Version.Major=1;Version.Minor=1;NumberOfMaterials=1;NumberOfSpheres=1;"
                "NumberOfLights=1;NumberOfPlanes=1;";
        text += "}\n";
    }
    return text;
}

}  // namespace

// The checker calls every other key unknown and ignored, so each key of the
// table must be one that the loader reads: a value of it changes the scene or
// the verdict.
TEST(SceneKeys, EveryKnownKeyIsReadByTheLoader) {
    const std::string plain = sceneWith("", "");
    Scene base;
    ASSERT_TRUE(loadSceneFromText(base, plain.data(), plain.size()).loaded);
    for (const SectionKind& kind : sectionKinds()) {
        const std::string section = kind.countKey ? std::string(kind.name) + "0" : kind.name;
        for (const KnownKey& key : kind.keys) {
            const bool single =
                key.form == ValueForm::Integer || key.form == ValueForm::Number;
            const std::string text = sceneWith(
                section.c_str(), std::string(key.name) + (single ? "=7;" : "=7,7,7;"));
            Scene scene;
            const bool loaded = loadSceneFromText(scene, text.data(), text.size()).loaded;
            EXPECT_FALSE(loaded && sameScene(scene, base)) << section << " " << key.name;
        }
    }
}
