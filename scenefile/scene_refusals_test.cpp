#include "scenefile/scene_refusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "scenefile/scene_check.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_loader.h"

namespace {

bool same(const char* a, const char* b) { return b != nullptr && std::strcmp(a, b) == 0; }

bool readsMaterialId(const SectionKind& kind) {
    return std::any_of(kind.keys.begin(), kind.keys.end(), [](const KnownKey& key) {
        return same(key.name, sceneKeys::kMaterialId);
    });
}

// A scene with one record of each kind that loads, but for what `test` refuses
// of `subject`: no Scene section, a version key of 2, a record left out, or a
// Material.Id of 1 with one material.
std::string sceneRefusedBy(std::optional<RefusalTest> test, const char* subject = nullptr) {
    std::string text;
    for (const SectionKind& kind : sectionKinds()) {
        if (kind.countKey != nullptr) {
            if (test == RefusalTest::MissingRecord && same(kind.name, subject)) continue;
            const bool badId = test == RefusalTest::BadMaterialId && same(kind.name, subject);
            text += std::string(kind.name) + "0{" +
                    (badId ? std::string(sceneKeys::kMaterialId) + "=1;" : "") + "}\n";
            continue;
        }
        if (test == RefusalTest::NoScene) continue;
        text += std::string(kind.name) + "{";
        for (const char* key : findRefusal(RefusalTest::WrongVersion)->subjects) {
            const bool wrong = test == RefusalTest::WrongVersion && same(key, subject);
            text += std::string(key) + "=" + std::to_string(kSceneVersion + wrong) + ";";
        }
        for (const SectionKind& counted : sectionKinds())
            if (counted.countKey != nullptr) text += std::string(counted.countKey) + "=1;";
        text += "}\n";
    }
    return text;
}

size_t errors(const std::string& text) {
    const std::vector<SceneDiagnostic> found = checkSceneText(text.data(), text.size());
    return std::count_if(found.begin(), found.end(),
                         [](const SceneDiagnostic& d) { return d.error; });
}

}  // namespace

// The loader tests the records of each counted kind for their sections, and
// those of the kinds with a Material.Id for a material: the table must say so
// of exactly these kinds, for the loader and the checker read it alone.
TEST(SceneRefusals, CoverTheKindsThatTheKeysName) {
    for (const SectionKind& kind : sectionKinds()) {
        const bool counted = kind.countKey != nullptr;
        EXPECT_EQ(findRefusal(RefusalTest::MissingRecord, kind.name) != nullptr, counted)
            << kind.name;
        EXPECT_EQ(findRefusal(RefusalTest::BadMaterialId, kind.name) != nullptr,
                  counted && readsMaterialId(kind))
            << kind.name;
    }
    for (const char* key : findRefusal(RefusalTest::WrongVersion)->subjects) {
        const std::vector<KnownKey>& sceneKeys = sectionKinds().front().keys;
        EXPECT_TRUE(
            std::any_of(sceneKeys.begin(), sceneKeys.end(),
                        [key](const KnownKey& known) { return same(known.name, key); }))
            << key;
    }
    std::set<std::string> messages;
    for (const SceneRefusal& refusal : sceneRefusals()) {
        EXPECT_EQ(std::string(refusal.message).rfind("Mal formed Scene file : ", 0), 0u);
        EXPECT_TRUE(messages.insert(refusal.message).second) << refusal.message;
    }
}

// Each refusal of the table, of each of its subjects: the loader prints its
// message, and the checker gives one error for it.
TEST(SceneRefusals, EachIsTheLoadersAndTheCheckersVerdict) {
    const std::string whole = sceneRefusedBy(std::nullopt);
    Scene scene;
    ASSERT_TRUE(loadSceneFromText(scene, whole.data(), whole.size()).loaded) << whole;
    ASSERT_EQ(errors(whole), 0u) << whole;
    for (const SceneRefusal& refusal : sceneRefusals()) {
        std::vector<const char*> subjects = refusal.subjects;
        if (subjects.empty()) subjects.push_back(nullptr);
        for (const char* subject : subjects) {
            const std::string text = sceneRefusedBy(refusal.test, subject);
            const SceneLoadResult result = loadSceneFromText(scene, text.data(), text.size());
            EXPECT_FALSE(result.loaded) << text;
            EXPECT_STREQ(result.message, refusal.message) << text;
            EXPECT_EQ(errors(text), 1u) << text;
        }
    }
}
